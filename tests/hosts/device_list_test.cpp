// Devices by name: sources registered in turn, one picked by name, and the loaded transport
// seen as the emulated scanner with every function it exports found at run time.
#include "devices/device_list.h"

#include <gtest/gtest.h>

#include "devices/emulated_device.h"
#include "talvex_emulator.h"

namespace quillon::host::test {
namespace {

// A device that knows nothing but its entry. It doesn't override emulator(), so the test sees the
// base class's answer for a device that isn't emulated.
class Fixed : public Device {
public:
    explicit Fixed(DeviceEntry entry) : entry_(std::move(entry)) {}
    const DeviceEntry& entry() const override { return entry_; }

private:
    DeviceEntry entry_;
};

// Offers one device per name, in the order given, and opens whatever entry it is handed. It never
// fails, so a refusal in the test comes from the list itself.
class FixedSource : public DeviceSource {
public:
    explicit FixedSource(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<DeviceEntry> find() override {
        std::vector<DeviceEntry> found;
        for (const std::string& name : names_) found.push_back({name, "vendor", "model", "flatbed scanner"});
        return found;
    }
    std::unique_ptr<Device> open(const DeviceEntry& entry, std::string&) override {
        return std::make_unique<Fixed>(entry);
    }

private:
    std::vector<std::string> names_;
};

TEST(DeviceList, PicksByNameAcrossSources) {
    DeviceList list;
    // The order of registration matters: it decides which device an empty name opens and how the
    // refusal lists the names.
    list.add(std::make_unique<FixedSource>(std::vector<std::string>{"a:1"}));
    list.add(std::make_unique<FixedSource>(std::vector<std::string>{"b:1", "b:2"}));
    std::vector<DeviceEntry> all = list.devices();
    ASSERT_EQ(all.size(), 3u);
    // Devices keep the order of their sources, then the order within each source: a:1, b:1, b:2.
    EXPECT_EQ(all[2].name, "b:2");

    struct Case {
        const char* asked;
        const char* opened;  // null: refused with `message`
        const char* message;
    };
    const Case cases[] = {
        {"", "a:1", ""},  // no name: the first found
        {"b:2", "b:2", ""},
        {"b:3", nullptr, "no scanner is named b:3; there are a:1, b:1, b:2"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::unique_ptr<Device> device = list.open(c.asked, error);
        if (c.opened == nullptr) {
            EXPECT_EQ(device, nullptr) << c.asked;
            // The whole text is compared, so the message has to name what was asked for and each
            // device there is.
            EXPECT_EQ(error, c.message);
        } else {
            ASSERT_NE(device, nullptr) << c.asked << ": " << error;
            EXPECT_EQ(device->entry().name, c.opened);
            // Null is how a caller tells an ordinary device from the emulated one.
            EXPECT_EQ(device->emulator(), nullptr);
        }
    }
    std::string error;
    // An empty list has no first device to fall back on, and its message differs from that for an
    // unknown name.
    EXPECT_EQ(DeviceList().open("", error), nullptr);
    EXPECT_EQ(error, "no scanner was found");
}

TEST(DeviceList, TheEmulatorFoundAtRunTime) {
    DeviceList list = standardDevices();
    std::vector<DeviceEntry> all = list.devices();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, kEmulatorDeviceName);
    // Read as scanimage's line: "a Quillon emulator flatbed scanner".
    EXPECT_EQ(all[0].vendor + " " + all[0].model + " " + all[0].type, "Quillon emulator flatbed scanner");
    std::string error;
    std::unique_ptr<Device> device = list.open(kEmulatorDeviceName, error);
    ASSERT_NE(device, nullptr) << error;
    EmulatorControls* emulator = device->emulator();
    ASSERT_NE(emulator, nullptr);
    // An empty list of missing names means that each function looked up at run time was found.
    EXPECT_TRUE(emulator->missing().empty());
    EXPECT_FALSE(emulator->settingsHelp().empty());

    // The same functions as the emulator's header declares, reached through their addresses.
    ASSERT_TRUE(emulator->configure("model=600\nfault=none", error)) << error;
    // Both sides ask the same emulator in this process, one through the looked-up address and one
    // through a direct call, so a setting made by the first shows in the second.
    EXPECT_EQ(emulator->modelCode(), static_cast<unsigned>(talvexModelCode()));
    EXPECT_EQ(emulator->takesWideSamples(), talvexTakesWideSamples() != 0);
    EXPECT_FALSE(emulator->configure("model=frob", error));
    // The refusal carries the emulator's own words unchanged.
    EXPECT_EQ(error, talvexLastError());
    // Settings last for the whole process, so the model is moved off 600 before other tests run.
    ASSERT_TRUE(emulator->configure("model=300", error)) << error;
}

}  // namespace
}  // namespace quillon::host::test
