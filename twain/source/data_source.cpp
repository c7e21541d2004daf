// The data source: DS_Entry and the source's states 3 to 7.
//   3 loaded, 4 open (negotiation), 5 enabled, 6 transfer ready, 7 transferring.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "handles.h"
#include "image_job.h"
#include "scanner_offer.h"
#include "settings.h"
#include "tw_protocol.h"

namespace quillon::twain {
namespace {

using namespace tw;

class DataSource {
public:
    UInt16 entry(Identity* origin, UInt32 dg, UInt16 dat, UInt16 msg, MemRef data) {
        if (dg == DG_CONTROL && dat == DAT_STATUS) return status(msg, data);
        Outcome outcome = dispatch(origin, dg, dat, msg, data);
        conditionCode_ = outcome.cc;
        return outcome.rc;
    }

private:
    Outcome dispatch(Identity* origin, UInt32 dg, UInt16 dat, UInt16 msg, MemRef data) {
        if (dg == DG_CONTROL) {
            switch (dat) {
                case DAT_IDENTITY:
                    return identity(origin, msg, static_cast<Identity*>(data));
                case DAT_ENTRYPOINT:
                    return entryPoint(msg, static_cast<EntryPoint*>(data));
                case DAT_CAPABILITY:
                    return capability(msg, static_cast<Capability*>(data));
                case DAT_USERINTERFACE:
                    return userInterface(msg, static_cast<UserInterface*>(data));
                case DAT_EVENT:
                    return event(msg, static_cast<Event*>(data));
                case DAT_PENDINGXFERS:
                    return pendingXfers(msg, static_cast<PendingXfers*>(data));
                case DAT_SETUPMEMXFER:
                    return setupMemXfer(msg, static_cast<SetupMemXfer*>(data));
                case DAT_XFERGROUP:
                    return xferGroup(msg, static_cast<UInt32*>(data));
                default:
                    return failure(TWCC_BADPROTOCOL);
            }
        }
        if (dg == DG_IMAGE) {
            switch (dat) {
                case DAT_IMAGEINFO:
                    return imageInfo(msg, static_cast<ImageInfo*>(data));
                case DAT_IMAGELAYOUT:
                    return layout(msg, static_cast<ImageLayout*>(data));
                case DAT_IMAGENATIVEXFER:
                    return nativeXfer(msg, static_cast<Handle*>(data));
                case DAT_IMAGEMEMXFER:
                    return memXfer(msg, static_cast<ImageMemXfer*>(data));
                default:
                    return failure(TWCC_BADPROTOCOL);
            }
        }
        return failure(TWCC_BADPROTOCOL);
    }

    // The condition code of the last triplet; reading it clears it.
    UInt16 status(UInt16 msg, MemRef data) {
        if (msg != MSG_GET || !data) {
            conditionCode_ = msg != MSG_GET ? TWCC_BADPROTOCOL : TWCC_BADVALUE;
            return TWRC_FAILURE;
        }
        auto* s = static_cast<Status*>(data);
        s->conditionCode = conditionCode_;
        s->data = 0;
        conditionCode_ = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }

    static void describe(Identity& id) {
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

    Outcome identity(Identity* origin, UInt16 msg, Identity* id) {
        switch (msg) {
            case MSG_GET: {
                if (!id) return failure(TWCC_BADVALUE);
                UInt32 keep = id->id;
                std::memset(id, 0, sizeof *id);
                describe(*id);
                id->id = state_ >= 4 ? self_.id : keep;
                return {};
            }
            case MSG_OPENDS: {
                if (state_ != 3) return failure(TWCC_MAXCONNECTIONS);
                if (!id || !origin) return failure(TWCC_BADVALUE);
                int32_t status = readScannerOffer(offer_);
                if (status != QUILLON_STATUS_SUCCESS)
                    return failure(status == QUILLON_STATUS_OUT_OF_MEMORY ? TWCC_LOWMEMORY
                                                                          : TWCC_OPERATIONERROR);
                self_ = *id;
                describe(self_);
                app_ = *origin;
                settings_ = defaultSettings(offer_);
                state_ = 4;
                return {};
            }
            case MSG_CLOSEDS:
                // Also from states 5 to 7: a manager may drop the source whatever it answers
                // (wine's does), and a refusal would leave a scan running that no one can end.
                if (state_ < 4) return failure(TWCC_SEQERROR);
                job_.stop();
                pending_ = 0;
                state_ = 3;
                return {};
            default:
                return failure(TWCC_BADPROTOCOL);
        }
    }

    Outcome entryPoint(UInt16 msg, EntryPoint* e) {
        if (msg != MSG_SET) return failure(TWCC_BADPROTOCOL);
        if (state_ > 4) return failure(TWCC_SEQERROR);
        if (!e || e->size < sizeof(UInt32) + sizeof(DsmEntryProc)) return failure(TWCC_BADVALUE);
        dsmEntry_ = e->dsmEntry;
        useManagerMemory(*e);
        return {};
    }

    Outcome capability(UInt16 msg, Capability* c) {
        if (state_ < 4) return failure(TWCC_SEQERROR);
        if (!c) return failure(TWCC_BADVALUE);
        return negotiate(msg, *c, settings_, offer_, state_ == 4);
    }

    Outcome layout(UInt16 msg, ImageLayout* l) {
        if (state_ < 4 || state_ > 6) return failure(TWCC_SEQERROR);
        if (!l) return failure(TWCC_BADVALUE);
        return imageLayout(msg, *l, settings_, offer_, state_ == 4);
    }

    Outcome userInterface(UInt16 msg, UserInterface* ui) {
        switch (msg) {
            case MSG_ENABLEDS: {
                if (state_ != 4) return failure(TWCC_SEQERROR);
                if (!ui) return failure(TWCC_BADVALUE);
                // There is no dialog of our own: asked for one, the source says so and scans
                // with the negotiated settings, as it does when the application drives it.
                showUI_ = ui->showUI != 0;
                pending_ = settings_.xferCount < 0 ? 1 : static_cast<UInt16>(settings_.xferCount);
                state_ = 5;
                announceTransfer();
                return {showUI_ ? TWRC_CHECKSTATUS : TWRC_SUCCESS, TWCC_SUCCESS};
            }
            case MSG_DISABLEDS:
                if (state_ != 5) return failure(TWCC_SEQERROR);
                state_ = 4;
                return {};
            case MSG_ENABLEDSUIONLY:
                // Without a dialog there is nothing to show.
                if (state_ != 4) return failure(TWCC_SEQERROR);
                return failure(TWCC_BADPROTOCOL);
            default:
                return failure(TWCC_BADPROTOCOL);
        }
    }

    // MSG_XFERREADY through the manager's entry point: the one it gave, or else the one
    // the 1.x manager exports; the application sees it in its event loop.
    void announceTransfer() {
        state_ = 6;
        post(MSG_XFERREADY);
    }

    // Back in state 5 with nothing pending: an application that asked for the source's
    // dialog waits for it to be closed, and there is none to close, so it is told at once.
    void transfersOver() {
        state_ = 5;
        if (showUI_) post(MSG_CLOSEDSREQ);
    }

    void post(UInt16 msg) {
        DsmEntryProc dsm = dsmEntry_;
        if (!dsm) {
            HMODULE manager = GetModuleHandleA("twain_32.dll");
            if (manager)
                dsm = reinterpret_cast<DsmEntryProc>(
                    reinterpret_cast<void*>(GetProcAddress(manager, "DSM_Entry")));
        }
        if (dsm) dsm(&self_, &app_, DG_CONTROL, DAT_NULL, msg, nullptr);
    }

    Outcome event(UInt16 msg, Event* e) {
        if (msg != MSG_PROCESSEVENT) return failure(TWCC_BADPROTOCOL);
        if (state_ < 4) return failure(TWCC_SEQERROR);
        if (!e) return failure(TWCC_BADVALUE);
        // No window of ours: no message is ever the source's.
        e->message = MSG_NULL;
        return {TWRC_NOTDSEVENT, TWCC_SUCCESS};
    }

    Outcome pendingXfers(UInt16 msg, PendingXfers* p) {
        if (!p) return failure(TWCC_BADVALUE);
        switch (msg) {
            case MSG_GET:
                if (state_ < 4) return failure(TWCC_SEQERROR);
                p->count = state_ >= 6 ? pending_ : 0;
                p->endOfJob = 0;
                return {};
            case MSG_ENDXFER:
                // Also in state 6: the application passes over an image it does not want, or
                // one whose transfer failed.
                if (state_ != 6 && state_ != 7) return failure(TWCC_SEQERROR);
                job_.stop();
                if (pending_ > 0) --pending_;
                p->count = pending_;
                p->endOfJob = 0;
                if (pending_ > 0)
                    state_ = 6;
                else
                    transfersOver();
                return {};
            case MSG_RESET:
                if (state_ != 6) return failure(TWCC_SEQERROR);
                job_.stop();
                pending_ = 0;
                p->count = 0;
                p->endOfJob = 0;
                transfersOver();
                return {};
            default:
                return failure(TWCC_BADPROTOCOL);
        }
    }

    Outcome setupMemXfer(UInt16 msg, SetupMemXfer* m) {
        if (msg != MSG_GET) return failure(TWCC_BADPROTOCOL);
        if (state_ < 4 || state_ > 6) return failure(TWCC_SEQERROR);
        if (!m) return failure(TWCC_BADVALUE);
        // In state 6 the scan starts, so that the sizes are exact; before, the row is
        // bounded from the frame and the resolution.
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

    UInt32 estimatedRowBytes() const {
        UInt32 pixels =
            static_cast<UInt32>(settings_.right - settings_.left) * settings_.resolution / 1000 + 2;
        if (settings_.pixelType == TWPT_BW) return (pixels + 7) / 8;
        return settings_.pixelType == TWPT_RGB ? 3 * pixels : pixels;
    }

    Outcome xferGroup(UInt16 msg, UInt32* group) {
        if (msg != MSG_GET) return failure(TWCC_BADPROTOCOL);
        if (state_ < 4 || state_ > 6) return failure(TWCC_SEQERROR);
        if (!group) return failure(TWCC_BADVALUE);
        *group = DG_IMAGE;
        return {};
    }

    // The driver's scan starts at the first question about the image.
    Outcome ensureJob() {
        if (job_.started()) return {};
        return job_.start(settings_, offer_);
    }

    Outcome imageInfo(UInt16 msg, ImageInfo* info) {
        if (msg != MSG_GET) return failure(TWCC_BADPROTOCOL);
        if (state_ != 6 && state_ != 7) return failure(TWCC_SEQERROR);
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

    Outcome nativeXfer(UInt16 msg, Handle* dib) {
        if (msg != MSG_GET) return failure(TWCC_BADPROTOCOL);
        if (state_ != 6 || settings_.xferMech != TWSX_NATIVE) return failure(TWCC_SEQERROR);
        if (!dib) return failure(TWCC_BADVALUE);
        Outcome started = ensureJob();
        if (started.rc != TWRC_SUCCESS) return started;
        Outcome done = job_.native(*dib);
        // A failed scan leaves the source in state 6: the application ends or resets it.
        if (done.rc == TWRC_XFERDONE) state_ = 7;
        return done;
    }

    Outcome memXfer(UInt16 msg, ImageMemXfer* xfer) {
        if (msg != MSG_GET) return failure(TWCC_BADPROTOCOL);
        if ((state_ != 6 && state_ != 7) || settings_.xferMech != TWSX_MEMORY) return failure(TWCC_SEQERROR);
        if (!xfer) return failure(TWCC_BADVALUE);
        if (state_ == 7 && !job_.started()) return failure(TWCC_SEQERROR);  // after the last strip
        Outcome started = ensureJob();
        if (started.rc != TWRC_SUCCESS) return started;
        Outcome strip = job_.strip(*xfer);
        // A scan that fails part way ends the transfer in state 7; ENDXFER closes it. After
        // the last strip the job keeps its geometry for DAT_IMAGEINFO until ENDXFER.
        if (strip.rc == TWRC_SUCCESS || strip.rc == TWRC_XFERDONE) state_ = 7;
        return strip;
    }

    int state_ = 3;
    UInt16 conditionCode_ = TWCC_SUCCESS;
    UInt16 pending_ = 0;
    bool showUI_ = false;  // of the last MSG_ENABLEDS
    Identity self_{};
    Identity app_{};
    DsmEntryProc dsmEntry_ = nullptr;
    ScannerOffer offer_;
    Settings settings_;
    ImageJob job_;
};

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
