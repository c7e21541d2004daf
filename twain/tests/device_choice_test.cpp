// The scanner the source opens: by QUILLON_DEVICE, by the user's setting, or the first found,
// which is said when it is a real scanner; a name no device has is refused at the open.
#include "device_choice.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "source_fixture.h"

namespace quillon::twain::testing {
namespace {

// Two real scanners as the system would show them; the open names one to the transport,
// and the emulated scanner beside the test answers whatever it is.
std::vector<std::string> opened;

class TwoScanners : public host::DeviceSource {
public:
    std::vector<host::DeviceEntry> find() override {
        return {{"quillon:scsi:\\\\.\\Scanner0", "EMULATED", "FLATBED 300", "flatbed scanner"},
                {"quillon:scsi:\\\\.\\Scanner1", "EMULATED", "FLATBED 600", "flatbed scanner"}};
    }
    std::unique_ptr<host::Device> open(const host::DeviceEntry& entry, std::string&) override {
        struct Real : host::Device {
            explicit Real(host::DeviceEntry e) : e_(std::move(e)) {}
            const host::DeviceEntry& entry() const override { return e_; }
            host::DeviceEntry e_;
        };
        opened.push_back(entry.name);
        return std::make_unique<Real>(entry);
    }
};

host::DeviceList twoScanners() {
    host::DeviceList list;
    list.add(std::make_unique<TwoScanners>());
    return list;
}

constexpr const char* kSettingKey = "Software\\Quillon\\TWAIN";

void setSetting(const char* name) {
    if (name == nullptr) {
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kSettingKey, "Device");
        return;
    }
    RegSetKeyValueA(HKEY_CURRENT_USER, kSettingKey, "Device", REG_SZ, name,
                    static_cast<DWORD>(strlen(name) + 1));
}

class DeviceChoiceTest : public SourceTest {
protected:
    DeviceChoiceTest() : SourceTest(noManager, twoScanners) {}
    void SetUp() override {
        SourceTest::SetUp();
        opened.clear();
        _putenv_s("QUILLON_DEVICE", "");
        setSetting(nullptr);
    }
    void TearDown() override {
        _putenv_s("QUILLON_DEVICE", "");
        _putenv_s("TALVEX_DEVICE", "");
        setSetting(nullptr);
        SourceTest::TearDown();
    }
};

TEST_F(DeviceChoiceTest, EnvironmentThenSettingThenTheFirstFound) {
    struct Case {
        const char* environment;
        const char* setting;
        const char* chosen;
    };
    const Case cases[] = {
        {"", nullptr, "quillon:scsi:\\\\.\\Scanner0"},
        {"quillon:scsi:\\\\.\\Scanner1", nullptr, "quillon:scsi:\\\\.\\Scanner1"},
        {"", "quillon:scsi:\\\\.\\Scanner1", "quillon:scsi:\\\\.\\Scanner1"},
        {"quillon:scsi:\\\\.\\Scanner0", "quillon:scsi:\\\\.\\Scanner1", "quillon:scsi:\\\\.\\Scanner0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "environment '" << c.environment << "', setting "
                                          << (c.setting ? c.setting : "none"));
        _putenv_s("QUILLON_DEVICE", c.environment);
        setSetting(c.setting);
        opened.clear();
        DataSource source(noManager, twoScanners);
        ASSERT_EQ(source.entry(&app, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_OPENDS, &self),
                  tw::TWRC_SUCCESS);
        EXPECT_EQ(source.device().name, c.chosen);
        EXPECT_EQ(opened, std::vector<std::string>{c.chosen});
        // Only a scanner taken without a name is said.
        const bool named = *c.environment != '\0' || c.setting != nullptr;
        EXPECT_EQ(source.device().note.empty(), named) << source.device().note;
    }
}

TEST_F(DeviceChoiceTest, TheScannerTakenWithoutANameIsSaid) {
    ASSERT_EQ(open(), kSuccess);
    EXPECT_EQ(
        ds.device().note,
        "QUILLON.ds: using quillon:scsi:\\\\.\\Scanner0 (EMULATED FLATBED 300); QUILLON_DEVICE or the Device "
        "setting names another");
}

TEST_F(DeviceChoiceTest, ANameNoDeviceHasIsRefusedAtTheOpen) {
    _putenv_s("QUILLON_DEVICE", "quillon:scsi:\\\\.\\Scanner7");
    EXPECT_EQ(open(), failed(tw::TWCC_OPERATIONERROR));
    EXPECT_EQ(ds.state(), 3);
    EXPECT_TRUE(opened.empty());
    _putenv_s("QUILLON_DEVICE", "");
    EXPECT_EQ(open(), kSuccess);
}

// The source's own list beside the emulated scanner: its one device, and nothing to say.
TEST(DeviceChoice, TheEmulatedScannerIsTakenQuietly) {
    _putenv_s("QUILLON_DEVICE", "");
    DataSource source(noManager);
    tw::Identity app{}, self{};
    app.id = 7;
    ASSERT_EQ(source.entry(&app, tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_OPENDS, &self), tw::TWRC_SUCCESS);
    EXPECT_EQ(source.device().name, "quillon:emulator");
    EXPECT_EQ(source.device().note, "");
}

}  // namespace
}  // namespace quillon::twain::testing
