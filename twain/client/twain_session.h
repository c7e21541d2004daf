// An application's side of TWAIN: the manager (twain_32.dll), one source, a hidden window
// for the event loop. Every call goes through the manager's DSM_Entry, as any application's.
#ifndef QUILLON_TWAIN_SESSION_H
#define QUILLON_TWAIN_SESSION_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tw_protocol.h"

namespace quillon::twclient {

// A return code with the condition code the source gave for it (SUCCESS when it was not asked).
struct Result {
    tw::UInt16 rc = tw::TWRC_SUCCESS;
    tw::UInt16 cc = tw::TWCC_SUCCESS;
    bool ok() const { return rc == tw::TWRC_SUCCESS; }
};

struct Image {
    uint32_t width = 0, height = 0;
    uint16_t pixelType = tw::TWPT_GRAY;  // BW rows are packed, 1 = black; RGB rows interleaved
    uint32_t dpi = 0, dpiY = 0;
    std::vector<uint8_t> pixels;  // top-down rows of rowBytes()
    uint32_t rowBytes() const {
        return pixelType == tw::TWPT_BW ? (width + 7) / 8 : pixelType == tw::TWPT_RGB ? 3 * width : width;
    }
};

class Session {
public:
    Session() = default;
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the manager and opens it with a hidden window of ours as the parent.
    bool openManager(std::string& error);
    // Opens the source whose product name is given (the manager's default when empty).
    bool openSource(const std::string& productName, std::string& error);
    // MSG_CLOSEDS through the manager.
    Result closeSource();
    void close();

    // One triplet to the source; the condition code is fetched on failure and CHECKSTATUS.
    Result call(tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg, void* data);
    Result callManager(tw::UInt32 dg, tw::UInt16 dat, tw::UInt16 msg, void* data);

    // Capability helpers. A container the source returns is copied out and freed.
    Result setOne(tw::UInt16 cap, tw::UInt16 itemType, tw::UInt32 item);
    Result setFix(tw::UInt16 cap, double value);
    Result setString(tw::UInt16 cap, const std::string& text);
    struct Container {
        tw::UInt16 conType = 0;
        std::vector<uint8_t> bytes;
    };
    Result get(tw::UInt16 cap, tw::UInt16 msg, Container& out);

    // Enables the source without its dialog and waits in the event loop for MSG_XFERREADY
    // (at most timeoutMs of real time, a guard against a source that never signals).
    Result enable(bool showUI = false);
    bool waitForTransfer(unsigned timeoutMs, std::string& error);

    Result imageInfo(tw::ImageInfo& info);
    // One image of the pending transfers.
    Result nativeTransfer(Image& image, std::string& error);
    Result memoryTransfer(Image& image, uint32_t bufferBytes, bool asHandle, std::string& error);
    Result endTransfer(tw::UInt16& pending);

    const tw::Identity& sourceIdentity() const { return source_; }
    bool sourceOpen() const { return sourceOpen_; }

private:
    HMODULE manager_ = nullptr;
    tw::DsmEntryProc dsm_ = nullptr;
    HWND window_ = nullptr;
    tw::Identity app_{};
    tw::Identity source_{};
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
    bool enabled_ = false;
};

// Fix32 container items as doubles.
double fixValue(tw::UInt32 bits);

}  // namespace quillon::twclient

#endif
