// Models of the two managers the source meets, each doing what its public source does with
// the source's triplets; the source under test is a DataSource in this process, standing for
// the one module the loader gives for the source's file however often it is loaded.
#ifndef QUILLON_TWAIN_MANAGER_MODELS_H
#define QUILLON_TWAIN_MANAGER_MODELS_H

#include <deque>
#include <map>
#include <vector>

#include "data_source.h"
#include "tw_protocol.h"

namespace quillon::twain::testing {

// The TWAIN Working Group's 2.x manager (TWAINDSM.dll). It keeps one record per application
// and source: MSG_OPENDS loads the source (asking its identity with no origin, unloading and
// loading it again), gives it DAT_ENTRYPOINT when the identity says DF_DS2, then opens it; a
// failed open fetches the source's condition code and unloads the record, wiping its entry
// point. A triplet for a wiped record fails with TWCC_OPERATIONERROR; MSG_CLOSEDS for one
// succeeds without reaching the source.
class WorkingGroupManager {
public:
    explicit WorkingGroupManager(DataSource& source);
    ~WorkingGroupManager();
    WorkingGroupManager(const WorkingGroupManager&) = delete;
    WorkingGroupManager& operator=(const WorkingGroupManager&) = delete;

    tw::UInt16 openDS(tw::Identity& app, tw::Identity& source);
    tw::UInt16 closeDS(tw::Identity& app, tw::Identity& source);
    // A triplet whose destination is the source (DAT_STATUS goes to it while its record holds).
    tw::UInt16 call(tw::Identity& app, tw::Identity& source, tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg,
                    void* data);
    // The manager's own condition code for the application (DAT_STATUS with no destination).
    tw::UInt16 conditionCode(const tw::Identity& app);

    // The DAT_NULL messages the source posted.
    std::vector<tw::UInt16> posted;

private:
    struct Record {
        bool loaded = false;
        tw::Identity identity{};
    };
    static tw::UInt16 TW_CALL entry(tw::Identity* origin, tw::Identity* dest, tw::UInt32 dg, tw::UInt16 dat,
                                    tw::UInt16 msg, tw::MemRef data);

    DataSource& source_;
    std::map<tw::UInt32, Record> records_;  // by application id; one source
    std::map<tw::UInt32, tw::UInt16> codes_;
};

// Wine's 1.x manager (twain_32.dll) as it carries a source's DAT_NULL messages: it queues
// them, and hands the first to the application at its next MSG_PROCESSEVENT instead of
// passing that event to the source; with none queued the event goes to the source.
class WineManager {
public:
    WineManager();
    ~WineManager();
    WineManager(const WineManager&) = delete;
    WineManager& operator=(const WineManager&) = delete;

    // What the source finds as the loaded manager's DSM_Entry.
    static tw::DsmEntryProc find();
    tw::UInt16 processEvent(DataSource& source, tw::Identity& app, tw::Event& event);

    std::deque<tw::UInt16> queued;

private:
    static tw::UInt16 TW_CALL entry(tw::Identity* origin, tw::Identity* dest, tw::UInt32 dg, tw::UInt16 dat,
                                    tw::UInt16 msg, tw::MemRef data);
};

}  // namespace quillon::twain::testing

#endif
