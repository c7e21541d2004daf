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

DsEntryProc ds = nullptr;
Identity app{};
Identity source{};
int failures = 0;
int xferReady = 0;
bool fromSource = false;

UInt16 TW_CALL dsmEntry(Identity* origin, Identity* dest, UInt32 dg, UInt16 dat, UInt16 msg, MemRef) {
    if (dg == DG_CONTROL && dat == DAT_NULL && msg == MSG_XFERREADY) {
        ++xferReady;
        fromSource = origin && dest && origin->id == source.id && dest->id == app.id;
    }
    return TWRC_SUCCESS;
}

UInt16 status() {
    Status s{0xffff, 0};
    ds(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &s);
    return s.conditionCode;
}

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
    id.id = 11;
    expect("DAT_IDENTITY MSG_GET in state 3", call(DG_CONTROL, DAT_IDENTITY, MSG_GET, &id), TWRC_SUCCESS);
    check("  Quillon flatbed, protocol 2, the id kept",
          std::strcmp(id.productName, "Quillon flatbed") == 0 && id.protocolMajor == 2 && id.id == 11 &&
              (id.supportedGroups & (DG_CONTROL | DG_IMAGE | DF_DS2)) == (DG_CONTROL | DG_IMAGE | DF_DS2));
    Capability cap{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
    expect("DAT_CAPABILITY in state 3", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE,
           TWCC_SEQERROR);
    check("  DAT_STATUS read once: the code is cleared", status() == TWCC_SUCCESS);
    expect("MSG_CLOSEDS in state 3", call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_FAILURE,
           TWCC_SEQERROR);
    expect("an unknown data group", call(0x0004, DAT_NULL, MSG_GET, nullptr), TWRC_FAILURE, TWCC_BADPROTOCOL);
    expect("MSG_OPENDS without an identity", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, nullptr),
           TWRC_FAILURE, TWCC_BADVALUE);

    EntryPoint entry{};
    entry.size = sizeof entry;
    entry.dsmEntry = dsmEntry;
    expect("DAT_ENTRYPOINT MSG_SET", call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_SUCCESS);
    source = id;
    source.id = 12;
    expect("MSG_OPENDS", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    Identity second = source;
    expect("a second MSG_OPENDS", call(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &second), TWRC_FAILURE,
           TWCC_MAXCONNECTIONS);
    expect("MSG_GET of a capability without a block", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr),
           TWRC_FAILURE, TWCC_BADVALUE);
    MSG message{};
    Event event{&message, 0xffff};
    expect("MSG_PROCESSEVENT", call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    check("  no message of the source's", event.message == MSG_NULL);

    UserInterface ui{};
    expect("MSG_ENABLEDS", call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    check("MSG_XFERREADY once, through the entry point, from the source to the application",
          xferReady == 1 && fromSource);
    PendingXfers pending{};
    expect("MSG_ENDXFER in state 6: the image passed over",
           call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    check("  nothing left", pending.count == 0);
    expect("DAT_ENTRYPOINT in state 5", call(DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry), TWRC_FAILURE,
           TWCC_SEQERROR);
    expect("MSG_DISABLEDS", call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    expect("MSG_CLOSEDS", call(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    expect("DAT_CAPABILITY after closing", call(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE,
           TWCC_SEQERROR);
    FreeLibrary(module);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
