// QUILLON.ds loaded as a 2.x manager loads it, without wine's manager in between: this
// program calls DS_Entry itself and gives the source its own DSM_Entry through
// DAT_ENTRYPOINT, which must then carry MSG_XFERREADY. Also what wine's manager answers for
// itself before a source sees it: a triplet in state 3, a second open, DAT_STATUS.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tw_protocol.h"

using namespace tw;

namespace {

using DsEntryProc = UInt16(TW_CALL*)(Identity*, UInt32, UInt16, UInt16, MemRef);

// Null until main has looked up DS_Entry; status() and call() go through it unchecked, so neither
// may run before that.
DsEntryProc ds = nullptr;
Identity app{};
// The identity the source is opened under. dsmEntry compares an origin's id with this one, so it
// has to be filled before MSG_OPENDS and left alone while the source is open.
Identity source{};
int failures = 0;
int xferReady = 0;
bool fromSource = false;

// Stands in for the manager: MSG_XFERREADY is counted and its two ends compared by id (origin 12,
// destination 7 in this run), and any other triplet is answered with success and otherwise
// ignored. fromSource is overwritten at each message, so it speaks for the latest one.
UInt16 TW_CALL dsmEntry(Identity* origin, Identity* dest, UInt32 dg, UInt16 dat, UInt16 msg, MemRef) {
    if (dg == DG_CONTROL && dat == DAT_NULL && msg == MSG_XFERREADY) {
        ++xferReady;
        fromSource = origin && dest && origin->id == source.id && dest->id == app.id;
    }
    return TWRC_SUCCESS;
}

// The manager's memory functions: global memory, with the blocks they gave out counted.
int allocated = 0;
// Holds just the newest block, so a check against it has to come before the source allocates
// again.
HGLOBAL lastAllocated = nullptr;

Handle TW_CALL memAllocate(UInt32 size) {
    ++allocated;
    // Not zeroed: the source must not count on it.
    lastAllocated = GlobalAlloc(GMEM_MOVEABLE, size);
    // The comma keeps fill and unlock under the one if. A byte the source leaves unwritten stays
    // 0xa5, which is how the padding check after the native transfer can tell a zeroed byte from a
    // forgotten one.
    if (lastAllocated) std::memset(GlobalLock(lastAllocated), 0xa5, size), GlobalUnlock(lastAllocated);
    return lastAllocated;
}
void TW_CALL memFree(Handle h) { GlobalFree(h); }
MemRef TW_CALL memLock(Handle h) { return GlobalLock(h); }
void TW_CALL memUnlock(Handle h) { GlobalUnlock(h); }

// The block starts at 0xffff so that a source which writes nothing into it reads as 65535 and not
// as TWCC_SUCCESS.
UInt16 status() {
    Status s{0xffff, 0};
    ds(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.conditionCode;
}

// The triplet passed as rc has already run when the body starts, so status() fetches the code that
// triplet left. Fetching also clears it, so each expect starts from a clean code and a failure
// can't leak into the next line.
void expect(const char* what, UInt16 rc, UInt16 wantRc, UInt16 wantCc = TWCC_SUCCESS) {
    UInt16 cc = status();
    bool ok = rc == wantRc && cc == wantCc;
    std::printf("%s %-52s rc %u cc %u\n", ok ? "ok  " : "FAIL", what, rc, cc);
    if (!ok) {
        std::printf("     expected rc %u cc %u\n", wantRc, wantCc);
        ++failures;
    }
}

void check(const char* what, bool ok) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

UInt16 call(UInt32 dg, UInt16 dat, UInt16 msg, void* data) { return ds(&app, dg, dat, msg, data); }

}  // namespace

int main() {
    HMODULE module = LoadLibraryA("QUILLON.ds");
    if (!module) {
        std::printf("FAIL cannot load QUILLON.ds\n");
        return 1;
    }
    ds = reinterpret_cast<DsEntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "DS_Entry")));
    if (!ds) {
        std::printf("FAIL no DS_Entry\n");
        return 1;
    }
    app.id = 7;
    std::strcpy(app.productName, "direct check");
    app.supportedGroups = DG_CONTROL | DG_IMAGE | DF_APP2;

    Identity id{};
    // An id set beforehand shows whether MSG_GET fills in the rest of the identity without
    // touching it.
    id.id = 11;
    expect("DAT_IDENTITY MSG_GET in state 3", call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    check("  Quillon flatbed, protocol 2, the id kept",
          std::strcmp(id.productName, "Quillon flatbed") == 0 && id.protocolMajor == 2 && id.id == 11 &&
              (id.supportedGroups & (DG_CONTROL | DG_IMAGE | DF_DS2)) == (DG_CONTROL | DG_IMAGE | DF_DS2));
    Capability cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    expect("DAT_CAPABILITY in state 3", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE,
           TWCC_SEQERROR);
    // The expect above took TWCC_SEQERROR with its own read, so this second read has to find the
    // code gone.
    check("  DAT_STATUS read once: the code is cleared", status() == TWCC_SUCCESS);
    expect("MSG_CLOSEDS in state 3", call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_FAILURE,
           TWCC_SEQERROR);
    expect("an unknown data group", call(0x0004, DAT_NULL, MSG_GET, nullptr), TWRC_FAILURE, TWCC_BADPROTOCOL);
    expect("MSG_OPENDS without an identity", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr),
           TWRC_FAILURE, TWCC_BADVALUE);

    // Handed over before the open, so that blocks the source gives out later come from memAllocate
    // and show up in the allocated count.
    EntryPoint entry{};
    entry.size = sizeof entry;
    entry.dsmEntry = dsmEntry;
    entry.memAllocate = memAllocate;
    entry.memFree = memFree;
    entry.memLock = memLock;
    entry.memUnlock = memUnlock;
    expect("DAT_ENTRYPOINT MSG_SET", call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_SUCCESS);
    // Takes over the names and groups MSG_GET filled in; 12 differs from the 11 asked with, so
    // dsmEntry can tell the opened identity from the earlier one.
    source = id;
    source.id = 12;
    expect("MSG_OPENDS", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    // An open of another identity, as wine's manager numbers a second open.
    Identity second = source;
    second.id = 13;
    expect("a second MSG_OPENDS", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &second), TWRC_FAILURE,
           TWCC_MAXCONNECTIONS);
    expect("MSG_GET of a capability without a block", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr),
           TWRC_FAILURE, TWCC_BADVALUE);
    MSG message{};
    // 0xffff is no answer the check accepts: the source itself has to write MSG_NULL, even when it
    // says the event isn't its own.
    Event event{&message, 0xffff};
    expect("MSG_PROCESSEVENT", call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    check("  no message of the source's", event.message == MSG_NULL);

    // Containers and images in the manager's memory, which the application then owns.
    cap = Capability{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    expect("MSG_GET ICAP_PIXELTYPE", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    const auto* list = static_cast<const Enumeration*>(cap.container ? memLock(cap.container) : nullptr);
    // A count of exactly 1 also shows that none of the triplets before this one, the open
    // included, took memory. currentIndex counts from 0, so 1 is the second of the three items.
    check("  an enumeration in the manager's memory", allocated == 1 && cap.container == lastAllocated &&
                                                          list && list->numItems == 3 &&
                                                          list->currentIndex == 1);
    if (list) memUnlock(cap.container), memFree(cap.container);
    ImageLayout layout{};
    // Left and top stay zero. The layout outlasts the first enable and disable, and the 31 x 31
    // size checked after the native transfer rests on this small frame.
    layout.frame.right = layout.frame.bottom = fixFromMilli(100);
    expect("DAT_IMAGELAYOUT MSG_SET", call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);

    UserInterface ui{};
    expect("MSG_ENABLEDS", call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // No message loop runs between the enable and this check, so the message has to arrive from
    // within MSG_ENABLEDS itself.
    check("MSG_XFERREADY once, through the entry point, from the source to the application",
          xferReady == 1 && fromSource);
    PendingXfers pending{};
    // No transfer has been made, so this drops the waiting image. It has to leave no image
    // pending, or the MSG_DISABLEDS that follows would come in the wrong state.
    expect("MSG_ENDXFER in state 6: the image passed over",
           call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    check("  nothing left", pending.count == 0);
    expect("MSG_DISABLEDS", call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);

    expect("MSG_ENABLEDS again", call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    Handle dib = nullptr;
    // Counted from here because the capability container has already raised the total.
    const int before = allocated;
    expect("native transfer", call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(dib ? memLock(dib) : nullptr);
    // 31 x 31 grey pixels: rows of 32 bytes, the padding byte zero.
    const auto* pixels =
        header ? reinterpret_cast<const uint8_t*>(header + 1) + 256 * sizeof(RGBQUAD) : nullptr;
    // 31 one-byte pixels round up to a row of 32, and 31 rows make 992 bytes. Index 31 is the
    // padding of the first stored row, and 32 * 30 + 31 = 991 that of the last. The header test
    // comes first since pixels is null without it.
    check("  a DIB in the manager's memory, its padding zeroed",
          allocated == before + 1 && dib == lastAllocated && header && header->biWidth == 31 &&
              header->biHeight == 31 && header->biSizeImage == 32 * 31 && pixels[31] == 0 &&
              pixels[32 * 30 + 31] == 0);
    if (header) memUnlock(dib), memFree(dib);
    // Ends the only image, which brings the source back to state 5, the state the next check
    // needs.
    expect("MSG_ENDXFER in state 7", call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    // Differs from the held entry point in one function, enough to count as another one while the
    // source is enabled.
    EntryPoint other = entry;
    other.memAllocate = nullptr;
    expect("another DAT_ENTRYPOINT in state 5", call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &other),
           TWRC_FAILURE, TWCC_SEQERROR);
    expect("MSG_DISABLEDS", call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    expect("MSG_CLOSEDS", call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    expect("DAT_CAPABILITY after closing", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE,
           TWCC_SEQERROR);
    // Comes after the last triplet: ds points into the module and is dead from here on.
    FreeLibrary(module);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
