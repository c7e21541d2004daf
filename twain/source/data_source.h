// The data source: its states 3 to 7 and the triplets each state takes.
//   3 loaded, 4 open (negotiation), 5 enabled, 6 transfer ready, 7 transferring.
#ifndef QUILLON_TWAIN_DATA_SOURCE_H
#define QUILLON_TWAIN_DATA_SOURCE_H

#include "device_choice.h"
#include "devices/device_list.h"
#include "image_job.h"
#include "offer/scanner_offer.h"
#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {

// The DSM_Entry of the 1.x manager that loaded the source (twain_32.dll), or null.
tw::DsmEntryProc loadedManagerEntry();

class DataSource {
public:
    // managerEntry finds the manager to post to when none gave its entry point; devices
    // lists the scanners the open chooses among.
    explicit DataSource(tw::DsmEntryProc (*managerEntry)() = loadedManagerEntry,
                        host::DeviceList (*devices)() = host::standardDevices)
        : managerEntry_(managerEntry), devices_(devices) {}
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // DS_Entry: one triplet from the manager.
    tw::UInt16 entry(tw::Identity* origin, tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg, tw::MemRef data);
    int state() const { return state_; }
    // The scanner the last open chose.
    const DeviceChoice& device() const { return device_; }

private:
    struct Triplet;
    static const Triplet kTriplets[];

    Outcome getStatus(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome getIdentity(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome openDS(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome closeDS(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome setEntryPoint(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome capability(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome layout(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome enable(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome disable(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome enableUIOnly(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome processEvent(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome pendingGet(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome endXfer(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome resetXfers(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome setupMemXfer(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome xferGroup(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome imageInfo(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome nativeXfer(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);
    Outcome memXfer(tw::Identity* origin, tw::UInt16 msg, tw::MemRef data);

    void announceTransfer();
    void transfersOver();
    void post(tw::UInt16 msg);
    void wakeApplication() const;
    Outcome ensureJob();
    tw::UInt32 estimatedRowBytes() const;

    tw::DsmEntryProc (*managerEntry_)();
    host::DeviceList (*devices_)();
    DeviceChoice device_;
    int state_ = 3;
    tw::UInt16 conditionCode_ = tw::TWCC_SUCCESS;
    tw::UInt16 pending_ = 0;
    bool showUI_ = false;          // of the last MSG_ENABLEDS
    tw::Handle parent_ = nullptr;  // the window of the last MSG_ENABLEDS
    bool closeRequest_ = false;    // MSG_CLOSEDSREQ for the application's event loop
    tw::Identity self_{};
    tw::Identity app_{};
    tw::DsmEntryProc dsmEntry_ = nullptr;
    host::ScannerOffer offer_;
    Settings settings_;
    ImageJob job_;
};

}  // namespace quillon::twain

#endif
