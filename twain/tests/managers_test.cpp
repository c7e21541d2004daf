// The source behind the two managers' own ways: the 2.x manager's record of an open, which a
// failed open wipes, and wine's queue of the source's messages, which disabling does not empty.
#include "manager_models.h"
#include "source_fixture.h"

namespace quillon::twain::testing {
namespace {

using namespace tw;

class BehindWorkingGroupManager : public SourceTest {
protected:
    BehindWorkingGroupManager() {
        app.supportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;
        // As the manager lists the source: its id among the application's sources, DF_DS2.
        listed.id = 1;
        listed.supportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
        std::strcpy(listed.productName, "Quillon flatbed");
        other = app;
        other.id = 2;
    }
    Reply through(Identity& who, UInt32 dg, UInt16 dat, UInt16 msg, void* data) {
        UInt16 rc = manager.call(who, listed, dg, dat, msg, data);
        Status s{0xffff, 0};
        manager.call(who, listed, DG_CONTROL, DAT_STATUS, MSG_GET, &s);
        return {rc, s.conditionCode};
    }
    UInt32 pixelType(Identity& who) {
        Capability c{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
        if (through(who, DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &c) != kSuccess) return 0xdeadbeef;
        UInt32 item = static_cast<const OneValue*>(GlobalLock(c.container))->item;
        GlobalUnlock(c.container);
        GlobalFree(c.container);
        return item;
    }

    WorkingGroupManager manager{ds};
    Identity listed{};
    Identity other{};
};

// An application that opens the source a second time keeps the session it has, in each
// state of it, and after closing it once opens the source afresh.
TEST_F(BehindWorkingGroupManager, ASecondOpenBySameApplicationKeepsItsSession) {
    ASSERT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    HGLOBAL bw = oneValue(TWTY_UINT16, TWPT_BW);
    Capability set{ICAP_PIXELTYPE, TWON_ONEVALUE, bw};
    ASSERT_EQ(through(app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &set), kSuccess);
    GlobalFree(bw);

    EXPECT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(pixelType(app), TWPT_BW);
    EXPECT_EQ(ds.state(), 4);

    UserInterface ui{};
    ASSERT_EQ(through(app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), kSuccess);
    EXPECT_EQ(manager.posted, std::vector<UInt16>{MSG_XFERREADY});
    EXPECT_EQ(manager.openDS(app, listed), TWRC_SUCCESS) << "in state 6";
    Handle dib = nullptr;
    EXPECT_EQ(through(app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib).rc, TWRC_XFERDONE);
    if (dib) GlobalFree(dib);
    PendingXfers p{};
    EXPECT_EQ(through(app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p), kSuccess);
    EXPECT_EQ(through(app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), kSuccess);

    EXPECT_EQ(manager.closeDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(ds.state(), 3);
    ASSERT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(pixelType(app), TWPT_GRAY) << "opened afresh";
}

// Another application is refused while the first has the source; the first keeps it, and
// once it closes the other opens.
TEST_F(BehindWorkingGroupManager, AnotherApplicationWaitsForTheFirstToClose) {
    ASSERT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(manager.openDS(other, listed), TWRC_FAILURE);
    EXPECT_EQ(manager.conditionCode(other), TWCC_MAXCONNECTIONS);
    EXPECT_EQ(pixelType(app), TWPT_GRAY);
    EXPECT_EQ(manager.closeDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(ds.state(), 3);
    EXPECT_EQ(manager.openDS(other, listed), TWRC_SUCCESS);
    EXPECT_EQ(pixelType(other), TWPT_GRAY);
}

// The entry point the manager repeats before a repeated open is taken in any open state; a
// different one in states 5 to 7 would change whose memory the handed-out blocks are in.
TEST_F(BehindWorkingGroupManager, OnlyTheHeldEntryPointIsTakenWhileEnabled) {
    ASSERT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    UserInterface ui{};
    ASSERT_EQ(through(app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), kSuccess);
    EntryPoint none{sizeof(EntryPoint), nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(through(app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &none), failed(TWCC_SEQERROR));
    EXPECT_EQ(manager.openDS(app, listed), TWRC_SUCCESS);
    EXPECT_EQ(ds.state(), 6);
}

UInt16 pumped(WineManager& manager, DataSource& ds, Identity& app, UInt16& message) {
    MSG windowMessage{};
    Event event{&windowMessage, 0xffff};
    UInt16 rc = manager.processEvent(ds, app, event);
    message = event.message;
    return rc;
}

class BehindWineManager : public SourceTest {
protected:
    BehindWineManager() : SourceTest(WineManager::find) {}
    void SetUp() override {
        SourceTest::SetUp();
        // Nothing of an earlier test's waiting in this thread's queue.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        ASSERT_EQ(open(), kSuccess);
        smallImage();
    }
    // One image of an enable: MSG_XFERREADY from the event loop, the transfer, MSG_ENDXFER.
    void scanOne(bool showUI) {
        ASSERT_EQ(enable(showUI).rc, showUI ? TWRC_CHECKSTATUS : TWRC_SUCCESS);
        UInt16 message = 0;
        ASSERT_EQ(pumped(manager, ds, app, message), TWRC_DSEVENT);
        ASSERT_EQ(message, MSG_XFERREADY);
        ASSERT_EQ(native().rc, TWRC_XFERDONE);
        UInt16 count = 0xffff;
        ASSERT_EQ(pending(MSG_ENDXFER, &count), kSuccess);
        ASSERT_EQ(count, 0);
    }
    Reply disable() {
        UserInterface ui{};
        return ask(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }

    WineManager manager;
};

// With ShowUI TRUE the request to close comes once, at the next turn of the event loop,
// which the source sets going itself.
TEST_F(BehindWineManager, TheCloseRequestComesThroughTheEventLoop) {
    scanOne(true);
    MSG woken{};
    EXPECT_TRUE(PeekMessageA(&woken, nullptr, WM_NULL, WM_NULL, PM_REMOVE)) << "the event loop made to turn";
    UInt16 message = 0;
    EXPECT_EQ(pumped(manager, ds, app, message), TWRC_DSEVENT);
    EXPECT_EQ(message, MSG_CLOSEDSREQ);
    EXPECT_EQ(pumped(manager, ds, app, message), TWRC_NOTDSEVENT);
    EXPECT_EQ(message, MSG_NULL);
    EXPECT_EQ(disable(), kSuccess);
}

// An application that disables without waiting for the request: its next scan sees no stale
// request, and transfers.
TEST_F(BehindWineManager, ARequestNotDeliveredByDisableIsWithdrawn) {
    scanOne(true);
    ASSERT_EQ(disable(), kSuccess);
    scanOne(false);
    UInt16 message = 0;
    EXPECT_EQ(pumped(manager, ds, app, message), TWRC_NOTDSEVENT);
    EXPECT_EQ(message, MSG_NULL);
    EXPECT_EQ(disable(), kSuccess);
    EXPECT_TRUE(manager.queued.empty());
}

}  // namespace
}  // namespace quillon::twain::testing
