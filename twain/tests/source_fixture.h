// A DataSource of its own for each test, called in process as a manager calls DS_Entry, on
// the emulated scanner (TALVEX32.dll beside the test, TALVEX_SETTINGS time=simulated).
#ifndef QUILLON_TWAIN_SOURCE_FIXTURE_H
#define QUILLON_TWAIN_SOURCE_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "data_source.h"
#include "handles.h"
#include "tw_protocol.h"

namespace quillon::twain::testing {

// A return code with the condition code DAT_STATUS gave right after it.
struct Reply {
    tw::UInt16 rc;
    tw::UInt16 cc;
    bool operator==(const Reply&) const = default;
};

inline void PrintTo(const Reply& r, std::ostream* os) { *os << "rc " << r.rc << " cc " << r.cc; }

inline Reply failed(tw::UInt16 cc) { return {tw::TWRC_FAILURE, cc}; }
constexpr Reply kSuccess{tw::TWRC_SUCCESS, tw::TWCC_SUCCESS};

inline tw::UInt32 fix(double value) {
    return tw::fixBits(tw::fixFromMilli(static_cast<int32_t>(value * 1000)));
}

// A container in global memory holding the given bytes.
inline HGLOBAL containerOf(const void* bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GHND, size);
    std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

inline HGLOBAL oneValue(tw::UInt16 type, tw::UInt32 item) {
    tw::OneValue v{type, item};
    return containerOf(&v, sizeof v);
}

inline tw::DsmEntryProc noManager() { return nullptr; }

class SourceTest : public ::testing::Test {
protected:
    explicit SourceTest(tw::DsmEntryProc (*managerEntry)() = noManager,
                        host::DeviceList (*devices)() = host::standardDevices)
        : ds(managerEntry, devices) {
        app.id = 7;
        std::strcpy(app.productName, "source test");
        self.id = 12;
    }
    // Global memory, as under a 1.x manager, whatever an earlier test's manager gave.
    void SetUp() override { useManagerMemory(tw::EntryPoint{}); }
    void TearDown() override { useManagerMemory(tw::EntryPoint{}); }

    Reply ask(tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg, void* data) {
        tw::UInt16 rc = ds.entry(&app, dg, dat, msg, data);
        tw::Status s{0xffff, 0};
        ds.entry(&app, tw::DG_CONTROL, tw::DAT_STATUS, tw::MSG_GET, &s);
        return {rc, s.conditionCode};
    }

    Reply setCap(tw::UInt16 cap, tw::UInt16 conType, HGLOBAL container) {
        tw::Capability c{cap, conType, container};
        Reply r = ask(tw::DG_CONTROL, tw::DAT_CAPABILITY, tw::MSG_SET, &c);
        if (container) GlobalFree(container);
        return r;
    }
    Reply setOne(tw::UInt16 cap, tw::UInt16 type, tw::UInt32 item) {
        return setCap(cap, tw::TWON_ONEVALUE, oneValue(type, item));
    }

    // A capability's container as the source gave it (freed here), empty on failure.
    std::vector<uint8_t> get(tw::UInt16 cap, tw::UInt16 msg, tw::UInt16* conType = nullptr) {
        tw::Capability c{cap, tw::TWON_DONTCARE16, nullptr};
        if (ask(tw::DG_CONTROL, tw::DAT_CAPABILITY, msg, &c).rc != tw::TWRC_SUCCESS || !c.container)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(GlobalLock(c.container));
        std::vector<uint8_t> out(bytes, bytes + GlobalSize(c.container));
        GlobalUnlock(c.container);
        GlobalFree(c.container);
        if (conType) *conType = c.conType;
        return out;
    }
    // The item of MSG_GETCURRENT's one-value container.
    tw::UInt32 current(tw::UInt16 cap) {
        std::vector<uint8_t> c = get(cap, tw::MSG_GETCURRENT);
        tw::UInt32 item = 0xdeadbeef;
        if (c.size() >= sizeof(tw::OneValue)) std::memcpy(&item, c.data() + offsetof(tw::OneValue, item), 4);
        return item;
    }

    Reply open() { return ask(tw::DG_CONTROL, tw::DAT_IDENTITY, tw::MSG_OPENDS, &self); }
    Reply enable(bool showUI = false) {
        tw::UserInterface ui{};
        ui.showUI = showUI;
        return ask(tw::DG_CONTROL, tw::DAT_USERINTERFACE, tw::MSG_ENABLEDS, &ui);
    }
    Reply pending(tw::UInt16 msg, tw::UInt16* count = nullptr) {
        tw::PendingXfers p{0xffff, 0};
        Reply r = ask(tw::DG_CONTROL, tw::DAT_PENDINGXFERS, msg, &p);
        if (count) *count = p.count;
        return r;
    }
    Reply native() {
        tw::Handle dib = nullptr;
        Reply r = ask(tw::DG_IMAGE, tw::DAT_IMAGENATIVEXFER, tw::MSG_GET, &dib);
        if (dib) freeHandle(dib);
        return r;
    }
    // A small grey image, quick to scan: half an inch square at 75 dpi.
    void smallImage() {
        ASSERT_EQ(setOne(tw::ICAP_XRESOLUTION, tw::TWTY_FIX32, fix(75)), kSuccess);
        tw::ImageLayout layout{};
        layout.frame.right = layout.frame.bottom = tw::fixFromMilli(500);
        ASSERT_EQ(ask(tw::DG_IMAGE, tw::DAT_IMAGELAYOUT, tw::MSG_SET, &layout), kSuccess);
    }

    // Takes a fresh source to a state of the protocol by the application's own triplets.
    void reach(int state) {
        if (state >= 4) {
            ASSERT_EQ(open(), kSuccess);
        }
        if (state >= 5) {
            smallImage();
            ASSERT_EQ(enable(), kSuccess);
        }
        if (state == 5) {
            ASSERT_EQ(pending(tw::MSG_RESET), kSuccess);
        }
        if (state == 7) {
            ASSERT_EQ(native().rc, tw::TWRC_XFERDONE);
        }
        ASSERT_EQ(ds.state(), state);
    }

    DataSource ds;
    tw::Identity app{};
    tw::Identity self{};
};

}  // namespace quillon::twain::testing

#endif
