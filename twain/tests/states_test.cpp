// Every triplet refused with TWCC_SEQERROR in each state where docs/twain.md gives it no
// place, the source staying in its state; the triplets it lacks refused in every state.
#include <set>
#include <string>

#include "source_fixture.h"

namespace quillon::twain::testing {
namespace {

using namespace tw;

struct Place {
    const char* name;
    UInt32 dg;
    UInt16 dat, msg;
    std::set<int> states;
};

// As docs/twain.md's table of triplets gives them.
const Place kPlaces[] = {
    {"DAT_IDENTITY MSG_CLOSEDS", DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, {4, 5, 6, 7}},
    {"DAT_ENTRYPOINT MSG_SET", DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, {3, 4}},
    {"DAT_CAPABILITY MSG_GET", DG_CONTROL, DAT_CAPABILITY, MSG_GET, {4, 5, 6, 7}},
    {"DAT_CAPABILITY MSG_GETCURRENT", DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, {4, 5, 6, 7}},
    {"DAT_CAPABILITY MSG_GETDEFAULT", DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, {4, 5, 6, 7}},
    {"DAT_CAPABILITY MSG_QUERYSUPPORT", DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, {4, 5, 6, 7}},
    {"DAT_CAPABILITY MSG_SET", DG_CONTROL, DAT_CAPABILITY, MSG_SET, {4}},
    {"DAT_CAPABILITY MSG_RESET", DG_CONTROL, DAT_CAPABILITY, MSG_RESET, {4}},
    {"DAT_CAPABILITY MSG_RESETALL", DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, {4}},
    {"DAT_IMAGELAYOUT MSG_GET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, {4, 5, 6}},
    {"DAT_IMAGELAYOUT MSG_GETCURRENT", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETCURRENT, {4, 5, 6}},
    {"DAT_IMAGELAYOUT MSG_GETDEFAULT", DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, {4, 5, 6}},
    {"DAT_IMAGELAYOUT MSG_SET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, {4}},
    {"DAT_IMAGELAYOUT MSG_RESET", DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, {4}},
    {"DAT_USERINTERFACE MSG_ENABLEDS", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, {4}},
    {"DAT_USERINTERFACE MSG_DISABLEDS", DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, {5}},
    {"DAT_USERINTERFACE MSG_ENABLEDSUIONLY", DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, {4}},
    {"DAT_EVENT MSG_PROCESSEVENT", DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, {4, 5, 6, 7}},
    {"DAT_PENDINGXFERS MSG_GET", DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, {4, 5, 6, 7}},
    {"DAT_PENDINGXFERS MSG_ENDXFER", DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, {6, 7}},
    {"DAT_PENDINGXFERS MSG_RESET", DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, {6}},
    {"DAT_SETUPMEMXFER MSG_GET", DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, {4, 5, 6}},
    {"DAT_XFERGROUP MSG_GET", DG_CONTROL, DAT_XFERGROUP, MSG_GET, {4, 5, 6}},
    {"DAT_IMAGEINFO MSG_GET", DG_IMAGE, DAT_IMAGEINFO, MSG_GET, {6, 7}},
    {"DAT_IMAGENATIVEXFER MSG_GET", DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, {6}},
    {"DAT_IMAGEMEMXFER MSG_GET", DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, {6, 7}},
};

UInt16 TW_CALL someManager(Identity*, Identity*, UInt32, UInt16, UInt16, MemRef) { return TWRC_SUCCESS; }

// A block each triplet would take where it has its place, so that only the state refuses it.
struct Blocks {
    Blocks() {
        frame.frame.right = frame.frame.bottom = fixFromMilli(1000);
        entry.size = sizeof entry;
        entry.dsmEntry = someManager;
    }
    ~Blocks() {
        if (capability.container) GlobalFree(capability.container);
    }
    void* forDat(UInt16 dat) {
        switch (dat) {
            case DAT_CAPABILITY:
                return &capability;
            case DAT_IMAGELAYOUT:
                return &frame;
            case DAT_ENTRYPOINT:
                return &entry;
            default:
                return plain;
        }
    }
    Capability capability{ICAP_PIXELTYPE, TWON_ONEVALUE, oneValue(TWTY_UINT16, TWPT_BW)};
    ImageLayout frame{};
    EntryPoint entry{};
    alignas(8) unsigned char plain[256] = {};
};

class States : public SourceTest, public ::testing::WithParamInterface<int> {};

TEST_P(States, TripletsWithoutAPlaceHereAreRefusedAndChangeNothing) {
    const int state = GetParam();
    reach(state);
    for (const Place& p : kPlaces) {
        if (p.states.count(state)) continue;
        Blocks blocks;
        EXPECT_EQ(ask(p.dg, p.dat, p.msg, blocks.forDat(p.dat)), failed(TWCC_SEQERROR)) << p.name;
        EXPECT_EQ(ds.state(), state) << p.name;
    }
}

TEST_P(States, TripletsTheSourceLacksAreUnknownInEveryState) {
    struct Missing {
        const char* name;
        UInt32 dg;
        UInt16 dat, msg;
    };
    const Missing missing[] = {
        {"file transfer", DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET},
        {"DAT_SETUPFILEXFER", DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
        {"DAT_STATUS MSG_SET", DG_CONTROL, DAT_STATUS, MSG_SET},
        {"DAT_ENTRYPOINT MSG_GET", DG_CONTROL, DAT_ENTRYPOINT, MSG_GET},
        {"DAT_CAPABILITY MSG_GETFIRST", DG_CONTROL, DAT_CAPABILITY, MSG_GETFIRST},
        {"an unknown data group", 0x0004, DAT_NULL, MSG_GET},
    };
    const int state = GetParam();
    reach(state);
    for (const Missing& m : missing) {
        Blocks blocks;
        EXPECT_EQ(ask(m.dg, m.dat, m.msg, blocks.plain), failed(TWCC_BADPROTOCOL)) << m.name;
        EXPECT_EQ(ds.state(), state) << m.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Each, States, ::testing::Range(3, 8), [](const ::testing::TestParamInfo<int>& info) {
    return "State" + std::to_string(info.param);
});

using Transitions = SourceTest;

// The reads an application makes while a transfer is pending are answered in each state.
TEST_F(Transitions, ReadsAreAnsweredWhileEnabledAndTransferring) {
    reach(4);
    smallImage();
    ASSERT_EQ(enable(), kSuccess);
    ImageLayout layout{};
    EXPECT_EQ(ask(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), kSuccess);
    EXPECT_EQ(current(ICAP_XRESOLUTION), fix(75));
    ASSERT_EQ(native().rc, TWRC_XFERDONE);
    EXPECT_EQ(current(ICAP_PIXELTYPE), TWPT_GRAY);
    ImageInfo info{};
    EXPECT_EQ(ask(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), kSuccess);
    EXPECT_GT(info.imageWidth, 30);
    UInt16 count = 0;
    EXPECT_EQ(pending(MSG_ENDXFER, &count), kSuccess);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ds.state(), 5);
    EXPECT_EQ(ask(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), kSuccess);
    UserInterface ui{};
    EXPECT_EQ(ask(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), kSuccess);
    EXPECT_EQ(ds.state(), 4);
}

// Closing is taken in every open state and leaves a source that opens afresh.
TEST_F(Transitions, CloseFromEveryOpenStateThenOpenAgain) {
    for (int state = 4; state <= 7; ++state) {
        ASSERT_EQ(ds.state(), 3);
        reach(state);
        ASSERT_EQ(ask(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self), kSuccess) << state;
        EXPECT_EQ(ds.state(), 3);
        ASSERT_EQ(open(), kSuccess) << state;
        EXPECT_EQ(current(ICAP_XRESOLUTION), fix(300)) << "defaults after closing in state " << state;
        ASSERT_EQ(ask(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self), kSuccess);
    }
}

}  // namespace
}  // namespace quillon::twain::testing
