// DS_Entry and the table of triplets by state (docs/twain.md, "What the source supports").
#include "data_source.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "capabilities.h"
#include "handles.h"

namespace quillon::twain {

using namespace tw;

namespace {

// Sets of states, one bit per state.
using States = unsigned;
constexpr States in(int state) { return 1u << state; }
constexpr States from(int first, int last) {
    States s = 0;
    for (int i = first; i <= last; ++i) s |= in(i);
    return s;
}
constexpr States kAny = from(3, 7);
constexpr States kOpen = from(4, 7);

}  // namespace

struct DataSource::Triplet {
    UInt32 dg;
    UInt16 dat;
    UInt16 msg;
    States states;  // where it has its place; elsewhere TWCC_SEQERROR
    Outcome (DataSource::*handle)(Identity* origin, UInt16 msg, MemRef data);
};

// Every triplet the source has; one missing here is TWCC_BADPROTOCOL in every state.
const DataSource::Triplet DataSource::kTriplets[] = {
    {DG_CONTROL, DAT_STATUS, MSG_GET, kAny, &DataSource::getStatus},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET, kAny, &DataSource::getIdentity},
    // Open: in 3 it opens; in 4 to 7 it is refused, or kept (a 2.x manager's repeat).
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, kAny, &DataSource::openDS},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, kOpen, &DataSource::closeDS},
    // In 5 to 7 only the entry point already held (a 2.x manager's repeat before an open).
    {DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, kAny, &DataSource::setEntryPoint},

    {DG_CONTROL, DAT_CAPABILITY, MSG_GET, kOpen, &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, kOpen, &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, kOpen, &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, kOpen, &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET, in(4), &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, in(4), &DataSource::capability},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, in(4), &DataSource::capability},

    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, from(4, 6), &DataSource::layout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETCURRENT, from(4, 6), &DataSource::layout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, from(4, 6), &DataSource::layout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, in(4), &DataSource::layout},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, in(4), &DataSource::layout},

    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, in(4), &DataSource::enable},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, in(5), &DataSource::disable},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, in(4), &DataSource::enableUIOnly},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, kOpen, &DataSource::processEvent},

    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, kOpen, &DataSource::pendingGet},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, in(6) | in(7), &DataSource::endXfer},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, in(6), &DataSource::resetXfers},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, from(4, 6), &DataSource::setupMemXfer},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET, from(4, 6), &DataSource::xferGroup},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, in(6) | in(7), &DataSource::imageInfo},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, in(6), &DataSource::nativeXfer},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, in(6) | in(7), &DataSource::memXfer},
};

DsmEntryProc loadedManagerEntry() {
    HMODULE manager = GetModuleHandleA("twain_32.dll");
    if (!manager) return nullptr;
    return reinterpret_cast<DsmEntryProc>(reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
}

UInt16 DataSource::entry(Identity* origin, UInt32 dg, UInt16 dat, UInt16 msg, MemRef data) {
    Outcome outcome = failure(TWCC_BADPROTOCOL);
    for (const Triplet& t : kTriplets) {
        if (t.dg != dg || t.dat != dat || t.msg != msg) continue;
        outcome = (t.states & in(state_)) ? (this->*t.handle)(origin, msg, data) : failure(TWCC_SEQERROR);
        break;
    }
    conditionCode_ = outcome.cc;
    return outcome.rc;
}

// The condition code of the last triplet; reading it clears it (the outcome sets it anew).
Outcome DataSource::getStatus(Identity*, UInt16, MemRef data) {
    if (!data) return failure(TWCC_BADVALUE);
    auto* s = static_cast<Status*>(data);
    s->conditionCode = conditionCode_;
    s->data = 0;
    return {};
}

namespace {

void describe(Identity& id) {
    id.version.majorNum = 0;
    id.version.minorNum = 1;
    id.version.language = TWLG_ENGLISH_USA;
    id.version.country = TWCY_USA;
    std::strncpy(id.version.info, "Quillon 0.1", sizeof id.version.info - 1);
    id.protocolMajor = 2;
    id.protocolMinor = 1;
    id.supportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    std::strncpy(id.manufacturer, "Quillon", sizeof id.manufacturer - 1);
    std::strncpy(id.productFamily, "Quillon flatbeds", sizeof id.productFamily - 1);
    std::strncpy(id.productName, "Quillon flatbed", sizeof id.productName - 1);
}

// The manager's memory functions an entry point gives, as useManagerMemory takes them.
ManagerMemory memoryOf(const EntryPoint& e) {
    ManagerMemory m;
    if (e.size >= sizeof(EntryPoint)) m = {e.memAllocate, e.memFree, e.memLock, e.memUnlock};
    return m.complete() ? m : ManagerMemory{};
}

}  // namespace

Outcome DataSource::getIdentity(Identity*, UInt16, MemRef data) {
    auto* id = static_cast<Identity*>(data);
    if (!id) return failure(TWCC_BADVALUE);
    UInt32 keep = id->id;
    std::memset(id, 0, sizeof *id);
    describe(*id);
    id->id = state_ >= 4 ? self_.id : keep;
    return {};
}

Outcome DataSource::openDS(Identity* origin, UInt16, MemRef data) {
    auto* id = static_cast<Identity*>(data);
    if (state_ != 3) {
        // The 2.x manager keeps one record of an application's open source, and a failed
        // open wipes it: an application that opens this source again would lose its first
        // session, and the source, never closed, could not be opened again. The same
        // application opening the same identity again is that record's own open: kept.
        if (origin && id && origin->id == app_.id && id->id == self_.id) return {};
        return failure(TWCC_MAXCONNECTIONS);
    }
    if (!id || !origin) return failure(TWCC_BADVALUE);
    host::DeviceList devices = devices_();
    std::string error;
    if (!openChosenDevice(devices, device_, error)) {
        sayToUser("QUILLON.ds: " + error);
        return failure(TWCC_OPERATIONERROR);
    }
    int32_t status = host::readScannerOffer(offer_);
    if (status != QUILLON_STATUS_SUCCESS)
        return failure(status == QUILLON_STATUS_OUT_OF_MEMORY ? TWCC_LOWMEMORY : TWCC_OPERATIONERROR);
    self_ = *id;
    describe(self_);
    app_ = *origin;
    settings_ = defaultSettings(offer_);
    state_ = 4;
    return {};
}

// Also from states 5 to 7: a manager may drop the source whatever it answers (wine's does),
// and a refusal would leave a scan running that no one can end.
Outcome DataSource::closeDS(Identity*, UInt16, MemRef) {
    job_.stop();
    pending_ = 0;
    closeRequest_ = false;
    state_ = 3;
    return {};
}

Outcome DataSource::setEntryPoint(Identity*, UInt16, MemRef data) {
    auto* e = static_cast<EntryPoint*>(data);
    if (!e || e->size < sizeof(UInt32) + sizeof(DsmEntryProc)) return failure(TWCC_BADVALUE);
    if (state_ > 4) {
        // Another manager's memory would not free the blocks already handed out.
        const ManagerMemory given = memoryOf(*e), held = managerMemory();
        bool same = e->dsmEntry == dsmEntry_ && given.allocate == held.allocate && given.free == held.free &&
                    given.lock == held.lock && given.unlock == held.unlock;
        return same ? Outcome{} : failure(TWCC_SEQERROR);
    }
    dsmEntry_ = e->dsmEntry;
    useManagerMemory(*e);
    return {};
}

Outcome DataSource::capability(Identity*, UInt16 msg, MemRef data) {
    auto* c = static_cast<Capability*>(data);
    if (!c) return failure(TWCC_BADVALUE);
    return negotiate(msg, *c, settings_, offer_);
}

Outcome DataSource::layout(Identity*, UInt16 msg, MemRef data) {
    auto* l = static_cast<ImageLayout*>(data);
    if (!l) return failure(TWCC_BADVALUE);
    return imageLayout(msg, *l, settings_, offer_);
}

Outcome DataSource::enable(Identity*, UInt16, MemRef data) {
    auto* ui = static_cast<UserInterface*>(data);
    if (!ui) return failure(TWCC_BADVALUE);
    // There is no dialog of our own: asked for one, the source says so and scans with the
    // negotiated settings, as it does when the application drives it.
    showUI_ = ui->showUI != 0;
    parent_ = ui->parent;
    closeRequest_ = false;
    pending_ = settings_.xferCount < 0 ? 1 : static_cast<UInt16>(settings_.xferCount);
    state_ = 5;
    announceTransfer();
    return {showUI_ ? TWRC_CHECKSTATUS : TWRC_SUCCESS, TWCC_SUCCESS};
}

// A close request not yet delivered is withdrawn: the application closed the dialog itself,
// and at its next scan the request would be stale.
Outcome DataSource::disable(Identity*, UInt16, MemRef) {
    closeRequest_ = false;
    state_ = 4;
    return {};
}

// Without a dialog there is nothing to show.
Outcome DataSource::enableUIOnly(Identity*, UInt16, MemRef) { return failure(TWCC_BADPROTOCOL); }

// No window of ours: a message is the source's only when it carries a close request.
Outcome DataSource::processEvent(Identity*, UInt16, MemRef data) {
    auto* e = static_cast<Event*>(data);
    if (!e) return failure(TWCC_BADVALUE);
    if (closeRequest_) {
        closeRequest_ = false;
        e->message = MSG_CLOSEDSREQ;
        return {TWRC_DSEVENT, TWCC_SUCCESS};
    }
    e->message = MSG_NULL;
    return {TWRC_NOTDSEVENT, TWCC_SUCCESS};
}

// MSG_XFERREADY through the manager's entry point: the one it gave, or else the one the 1.x
// manager exports; the application sees it in its event loop.
void DataSource::announceTransfer() {
    state_ = 6;
    post(MSG_XFERREADY);
}

// Back in state 5 with nothing pending: an application that asked for the source's dialog
// waits for it to be closed, and there is none to close, so it is told at once. A 2.x manager
// delivers the request itself; a 1.x manager would keep it queued past MSG_DISABLEDS, so the
// source hands it over at the application's next MSG_PROCESSEVENT instead, and wakes its
// event loop for that.
void DataSource::transfersOver() {
    state_ = 5;
    if (!showUI_) return;
    if (dsmEntry_) {
        post(MSG_CLOSEDSREQ);
        return;
    }
    closeRequest_ = true;
    wakeApplication();
}

void DataSource::post(UInt16 msg) {
    DsmEntryProc dsm = dsmEntry_ ? dsmEntry_ : managerEntry_();
    if (dsm) dsm(&self_, &app_, DG_CONTROL, DAT_NULL, msg, nullptr);
}

// The source is called on the application's thread: a message of no meaning to its window,
// or to the thread when it gave none, makes its event loop turn.
void DataSource::wakeApplication() const {
    HWND window = static_cast<HWND>(parent_);
    if (window && IsWindow(window))
        PostMessageA(window, WM_NULL, 0, 0);
    else
        PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

Outcome DataSource::pendingGet(Identity*, UInt16, MemRef data) {
    auto* p = static_cast<PendingXfers*>(data);
    if (!p) return failure(TWCC_BADVALUE);
    p->count = state_ >= 6 ? pending_ : 0;
    p->endOfJob = 0;
    return {};
}

// Also in state 6: the application passes over an image it does not want, or one whose
// transfer failed.
Outcome DataSource::endXfer(Identity*, UInt16, MemRef data) {
    auto* p = static_cast<PendingXfers*>(data);
    if (!p) return failure(TWCC_BADVALUE);
    job_.stop();
    if (pending_ > 0) --pending_;
    p->count = pending_;
    p->endOfJob = 0;
    if (pending_ > 0)
        state_ = 6;
    else
        transfersOver();
    return {};
}

Outcome DataSource::resetXfers(Identity*, UInt16, MemRef data) {
    auto* p = static_cast<PendingXfers*>(data);
    if (!p) return failure(TWCC_BADVALUE);
    job_.stop();
    pending_ = 0;
    p->count = 0;
    p->endOfJob = 0;
    transfersOver();
    return {};
}

Outcome DataSource::setupMemXfer(Identity*, UInt16, MemRef data) {
    auto* m = static_cast<SetupMemXfer*>(data);
    if (!m) return failure(TWCC_BADVALUE);
    // In state 6 the scan starts, so that the sizes are exact; before, the row is bounded
    // from the frame and the resolution.
    if (state_ == 6) {
        Outcome started = ensureJob();
        if (started.rc != TWRC_SUCCESS) return started;
    }
    UInt32 row = job_.started() ? job_.bytesPerRow() : estimatedRowBytes();
    m->minBufSize = row;
    m->maxBufSize = 0xffffffff;
    m->preferred = std::max<UInt32>(row, 64 * 1024 / row * row);
    return {};
}

UInt32 DataSource::estimatedRowBytes() const {
    UInt32 pixels = static_cast<UInt32>(settings_.right - settings_.left) * settings_.resolution / 1000 + 2;
    if (settings_.pixelType == TWPT_BW) return (pixels + 7) / 8;
    return settings_.pixelType == TWPT_RGB ? 3 * pixels : pixels;
}

Outcome DataSource::xferGroup(Identity*, UInt16, MemRef data) {
    auto* group = static_cast<UInt32*>(data);
    if (!group) return failure(TWCC_BADVALUE);
    *group = DG_IMAGE;
    return {};
}

// The driver's scan starts at the first question about the image.
Outcome DataSource::ensureJob() {
    if (job_.started()) return {};
    return job_.start(settings_, offer_);
}

Outcome DataSource::imageInfo(Identity*, UInt16, MemRef data) {
    auto* info = static_cast<ImageInfo*>(data);
    if (!info) return failure(TWCC_BADVALUE);
    if (state_ == 6) {
        Outcome started = ensureJob();
        if (started.rc != TWRC_SUCCESS) return started;
    } else if (!job_.started()) {
        return failure(TWCC_SEQERROR);
    }
    job_.info(*info);
    return {};
}

Outcome DataSource::nativeXfer(Identity*, UInt16, MemRef data) {
    auto* dib = static_cast<Handle*>(data);
    if (settings_.xferMech != TWSX_NATIVE) return failure(TWCC_SEQERROR);
    if (!dib) return failure(TWCC_BADVALUE);
    Outcome started = ensureJob();
    if (started.rc != TWRC_SUCCESS) return started;
    Outcome done = job_.native(*dib);
    // A failed scan leaves the source in state 6: the application ends or resets it.
    if (done.rc == TWRC_XFERDONE) state_ = 7;
    return done;
}

Outcome DataSource::memXfer(Identity*, UInt16, MemRef data) {
    auto* xfer = static_cast<ImageMemXfer*>(data);
    if (settings_.xferMech != TWSX_MEMORY) return failure(TWCC_SEQERROR);
    if (!xfer) return failure(TWCC_BADVALUE);
    if (state_ == 7 && !job_.started()) return failure(TWCC_SEQERROR);  // after the last strip
    Outcome started = ensureJob();
    if (started.rc != TWRC_SUCCESS) return started;
    Outcome strip = job_.strip(*xfer);
    // A scan that fails part way ends the transfer in state 7; ENDXFER closes it. After the
    // last strip the job keeps its geometry for DAT_IMAGEINFO until ENDXFER.
    if (strip.rc == TWRC_SUCCESS || strip.rc == TWRC_XFERDONE) state_ = 7;
    return strip;
}

namespace {

DataSource& source() {
    static DataSource instance;
    return instance;
}

}  // namespace

}  // namespace quillon::twain

extern "C" tw::UInt16 TW_CALL DS_Entry(tw::Identity* origin, tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg,
                                       tw::MemRef data) {
    return quillon::twain::source().entry(origin, dg, dat, msg, data);
}
