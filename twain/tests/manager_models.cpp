/*
 * Carries triplets between a test's applications and a DataSource in the same process, and takes
 * the source's DAT_NULL messages back. The entry functions are static and get no object, so they
 * reach their model through a file-level pointer that the constructor sets and the destructor
 * clears; one model of each kind can therefore be alive at a time. In the working group's model a
 * record per application decides whether a triplet reaches the source, and failures leave a code
 * that conditionCode() hands out once. The wine model keeps messages in a queue that
 * processEvent() empties one by one.
 */
#include "manager_models.h"

#include <windows.h>

namespace quillon::twain::testing {

using namespace tw;

namespace {

WorkingGroupManager* activeWorkingGroup = nullptr;
WineManager* activeWine = nullptr;

// The working group's manager gives global memory through its entry point.
Handle TW_CALL memAllocate(UInt32 size) { return GlobalAlloc(GHND, size); }
void TW_CALL memFree(Handle h) { GlobalFree(h); }
MemRef TW_CALL memLock(Handle h) { return GlobalLock(h); }
void TW_CALL memUnlock(Handle h) { GlobalUnlock(h); }

}  // namespace

WorkingGroupManager::WorkingGroupManager(DataSource& source) : source_(source) { activeWorkingGroup = this; }

WorkingGroupManager::~WorkingGroupManager() { activeWorkingGroup = nullptr; }

UInt16 TW_CALL WorkingGroupManager::entry(Identity*, Identity*, UInt32 dg, UInt16 dat, UInt16 msg, MemRef) {
    if (!activeWorkingGroup || dg != DG_CONTROL || dat != DAT_NULL) return TWRC_FAILURE;
    activeWorkingGroup->posted.push_back(msg);
    return TWRC_SUCCESS;
}

UInt16 WorkingGroupManager::openDS(Identity& app, Identity& source) {
    // Indexing creates an unloaded record for an application not seen before, so no separate
    // registration is needed.
    Record& record = records_[app.id];
    // Loaded to ask its identity (with no origin), unloaded, and loaded again to be kept; the
    // loader gives the module still loaded for an earlier open, with its state.
    record.identity.id = source.id;
    UInt16 rc = source_.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &record.identity);
    if (rc != TWRC_SUCCESS) {
        codes_[app.id] = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // Put back in case the source's answer wrote over the id.
    record.identity.id = source.id;
    record.loaded = true;

    // The source works on a copy that lasts for this call, so nothing it writes there reaches the
    // caller's identity.
    Identity appCopy = app;
    if (source.supportedGroups & DF_DS2) {
        EntryPoint e{sizeof(EntryPoint), entry, memAllocate, memFree, memLock, memUnlock};
        rc = source_.entry(&appCopy, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &e);
        if (rc != TWRC_SUCCESS) codes_[app.id] = TWCC_OPERATIONERROR;
    }
    if (rc == TWRC_SUCCESS) {
        rc = source_.entry(&appCopy, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
        if (rc != TWRC_SUCCESS) {
            // Asked straight after the refusal, while the source still holds the code. For a
            // second application it is TWCC_MAXCONNECTIONS, stored under that application's id.
            Status status{};
            bool asked = source_.entry(&appCopy, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS;
            codes_[app.id] = asked ? status.conditionCode : TWCC_NODS;
        }
    }
    // Also wipes a record that an earlier open had loaded; closeDS() then succeeds without telling
    // the source.
    if (rc != TWRC_SUCCESS) record.loaded = false;
    return rc;
}

UInt16 WorkingGroupManager::closeDS(Identity& app, Identity& source) {
    Record& record = records_[app.id];
    if (!record.loaded) return TWRC_SUCCESS;
    Identity appCopy = app;
    UInt16 rc = source_.entry(&appCopy, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    if (rc != TWRC_SUCCESS) {
        codes_[app.id] = TWCC_OPERATIONERROR;
        return rc;
    }
    record.loaded = false;
    return TWRC_SUCCESS;
}

UInt16 WorkingGroupManager::call(Identity& app, Identity&, UInt32 dg, UInt16 dat, UInt16 msg, void* data) {
    Record& record = records_[app.id];
    // Has to come before the general refusal below, which would fail the status request itself and
    // set the code anew.
    if (dg == DG_CONTROL && dat == DAT_STATUS && !record.loaded) {
        static_cast<Status*>(data)->conditionCode = conditionCode(app);
        return TWRC_SUCCESS;
    }
    if (!record.loaded) {
        codes_[app.id] = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    Identity appCopy = app;
    return source_.entry(&appCopy, dg, dat, msg, data);
}

// An application with no stored code gets a zero entry, which is TWCC_SUCCESS.
UInt16 WorkingGroupManager::conditionCode(const Identity& app) {
    UInt16 cc = codes_[app.id];
    codes_[app.id] = TWCC_SUCCESS;
    return cc;
}

WineManager::WineManager() { activeWine = this; }

WineManager::~WineManager() { activeWine = nullptr; }

DsmEntryProc WineManager::find() { return activeWine ? entry : nullptr; }

UInt16 TW_CALL WineManager::entry(Identity*, Identity*, UInt32 dg, UInt16 dat, UInt16 msg, MemRef) {
    if (!activeWine || dg != DG_CONTROL || dat != DAT_NULL) return TWRC_FAILURE;
    activeWine->queued.push_back(msg);
    return TWRC_SUCCESS;
}

UInt16 WineManager::processEvent(DataSource& source, Identity& app, Event& event) {
    // While messages wait, the source doesn't see the event; two queued messages take two calls.
    if (!queued.empty()) {
        event.message = queued.front();
        queued.pop_front();
        return TWRC_DSEVENT;
    }
    return source.entry(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
}

}  // namespace quillon::twain::testing
