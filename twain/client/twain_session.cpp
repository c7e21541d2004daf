/*
 * Drives a TWAIN source from the application's side and turns what it delivers into images of one
 * form: rows top-down, colour as RGB, black bits as 1. The usual path is openManager(),
 * openSource(), capability calls, enable(), waitForTransfer(), one transfer method, endTransfer()
 * and finally close(). Everything else jumps through the entry point that openManager() stores, so
 * that must succeed first. Triplets for the source go through call(), which also notes whether the
 * source is enabled; close() relies on that and the other open flags to undo just the steps that
 * were taken.
 */
#include "twain_session.h"

#include <cmath>
#include <cstring>

namespace quillon::twclient {

using namespace tw;

namespace {

// No timer handling is needed here: waitForTransfer() recognises its WM_TIMER in the message loop,
// before dispatch.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

HWND hiddenWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuillonTwainClient";
    RegisterClassA(&wc);
    // Never shown: the manager and the source only need a window of this thread's.
    return CreateWindowA("QuillonTwainClient", "Quillon TWAIN client", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

// Rounds to the nearest 1/65536. The shift rounds down, so frac counts upwards from whole even for
// negative values: 1.5 gives whole 1, frac 32768, and -0.5 gives whole -1, frac 32768.
Fix32 fixOf(double value) {
    auto scaled = static_cast<int32_t>(std::lround(value * 65536.0));
    Fix32 f;
    f.whole = static_cast<Int16>(scaled >> 16);
    f.frac = static_cast<UInt16>(scaled & 0xffff);
    return f;
}

}  // namespace

double fixValue(UInt32 bits) {
    Fix32 f = fixFromBits(bits);
    return f.whole + f.frac / 65536.0;
}

Session::~Session() { close(); }

// A failure returns at once and leaves what was already acquired in the members, where close()
// finds and releases it.
bool Session::openManager(std::string& error) {
    manager_ = LoadLibraryA("twain_32.dll");
    if (!manager_) {
        error = "cannot load twain_32.dll";
        return false;
    }
    dsm_ = reinterpret_cast<DsmEntryProc>(reinterpret_cast<void*>(GetProcAddress(manager_, "DSM_Entry")));
    if (!dsm_) {
        error = "twain_32.dll has no DSM_Entry";
        return false;
    }
    window_ = hiddenWindow();
    // The manager assigns the id in app_ during MSG_OPENDSM, so later calls must pass this same
    // structure.
    app_ = Identity{};
    app_.version.majorNum = 0;
    app_.version.minorNum = 1;
    app_.version.language = TWLG_ENGLISH_USA;
    app_.version.country = TWCY_USA;
    std::strcpy(app_.version.info, "0.1");
    app_.protocolMajor = 1;
    app_.protocolMinor = 9;
    // DF_APP2 is left out, which presents this as a 1.x application. Containers are therefore
    // plain global memory handles, as setOne() and get() treat them.
    app_.supportedGroups = DG_CONTROL | DG_IMAGE;
    // The text fields hold 34 bytes, so a literal copied into one may have at most 33 characters.
    std::strcpy(app_.manufacturer, "Quillon");
    std::strcpy(app_.productFamily, "Quillon tools");
    std::strcpy(app_.productName, "Quillon TWAIN client");
    // DAT_PARENT takes the address of a window handle, whereas UserInterface::parent holds the
    // handle itself.
    HWND parent = window_;
    UInt16 rc = dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    if (rc != TWRC_SUCCESS) {
        error = "the manager refused MSG_OPENDSM: " + std::to_string(rc);
        return false;
    }
    managerOpen_ = true;
    return true;
}

bool Session::openSource(const std::string& productName, std::string& error) {
    Identity found{};
    // With an empty name the search is skipped and found stays zeroed, which asks the manager for
    // its default source.
    bool have = productName.empty();
    if (!have) {
        Identity id{};
        // The match is exact, including case. Any code but TWRC_SUCCESS ends the walk, so a failed
        // enumeration is reported like a missing source.
        for (UInt16 rc = dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
             rc == TWRC_SUCCESS; rc = dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id)) {
            if (productName == id.productName) {
                found = id;
                have = true;
                break;
            }
        }
        if (!have) {
            error = "no source named '" + productName + "'";
            return false;
        }
    }
    UInt16 rc = dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &found);
    if (rc != TWRC_SUCCESS) {
        // The source did not open, so the condition code is asked of the manager, with a null
        // destination.
        Status status{};
        dsm_(&app_, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        error =
            "MSG_OPENDS failed: rc " + std::to_string(rc) + ", cc " + std::to_string(status.conditionCode);
        return false;
    }
    // Kept only after success, as the manager filled it in; call() passes it as the destination of
    // each triplet.
    source_ = found;
    sourceOpen_ = true;
    return true;
}

// On failure sourceOpen_ stays true, so close() will try again. The condition code is not fetched,
// so only rc tells the outcome.
Result Session::closeSource() {
    Result r;
    r.rc = dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
    if (r.rc == TWRC_SUCCESS) sourceOpen_ = false;
    return r;
}

// Undoes the opening steps in reverse: disable, close the source, close the manager, destroy the
// parent window, unload the library. The library goes last because dsm_ points into it. Return
// codes are ignored and each flag or handle is cleared, so a second call does nothing.
void Session::close() {
    if (enabled_) {
        UserInterface ui{};
        ui.parent = window_;
        call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        enabled_ = false;
    }
    if (sourceOpen_) {
        dsm_(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        sourceOpen_ = false;
    }
    if (managerOpen_) {
        HWND parent = window_;
        dsm_(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        managerOpen_ = false;
    }
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (manager_) {
        FreeLibrary(manager_);
        manager_ = nullptr;
    }
}

// The condition code is fetched straight after the failure, because a further triplet would
// replace it. If that request fails too, cc stays TWCC_SUCCESS.
Result Session::call(UInt32 dg, UInt16 dat, UInt16 msg, void* data) {
    Result r;
    r.rc = dsm_(&app_, &source_, dg, dat, msg, data);
    if (r.rc == TWRC_FAILURE || r.rc == TWRC_CHECKSTATUS) {
        Status status{};
        if (dsm_(&app_, &source_, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS)
            r.cc = status.conditionCode;
    }
    // TWRC_CHECKSTATUS on enabling means the source is enabled but could not treat its dialog as
    // asked, so it must still be disabled later.
    if (dg == DG_CONTROL && dat == DAT_USERINTERFACE && (r.rc == TWRC_SUCCESS || r.rc == TWRC_CHECKSTATUS))
        enabled_ = msg == MSG_ENABLEDS;
    return r;
}

// Addresses the manager by a null destination. cc stays TWCC_SUCCESS even on failure, so callers
// must look at rc.
Result Session::callManager(UInt32 dg, UInt16 dat, UInt16 msg, void* data) {
    Result r;
    r.rc = dsm_(&app_, nullptr, dg, dat, msg, data);
    return r;
}

// The item is raw 32 bits, so a Fix32 must come through fixBits(). The container stays ours for
// MSG_SET: it is unlocked before the call and freed whatever the source answers.
Result Session::setOne(UInt16 cap, UInt16 itemType, UInt32 item) {
    Capability c{cap, TWON_ONEVALUE, GlobalAlloc(GHND, sizeof(OneValue))};
    auto* one = static_cast<OneValue*>(GlobalLock(c.container));
    one->itemType = itemType;
    one->item = item;
    GlobalUnlock(c.container);
    Result r = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    GlobalFree(c.container);
    return r;
}

Result Session::setFix(UInt16 cap, double value) { return setOne(cap, TWTY_FIX32, fixBits(fixOf(value))); }

Result Session::setString(UInt16 cap, const std::string& text) {
    // Two bytes of item type and a 34-byte string. OneValue has room for only four item bytes, so
    // the container is written by hand.
    Capability c{cap, TWON_ONEVALUE, GlobalAlloc(GHND, 2 + 34)};
    auto* bytes = static_cast<uint8_t*>(GlobalLock(c.container));
    UInt16 type = TWTY_STR32;
    std::memcpy(bytes, &type, 2);
    // Copies at most 33 characters; longer text is cut. GHND zeroed the block, so the last byte
    // remains as terminator.
    std::strncpy(reinterpret_cast<char*>(bytes + 2), text.c_str(), 33);
    GlobalUnlock(c.container);
    Result r = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
    GlobalFree(c.container);
    return r;
}

Result Session::get(UInt16 cap, UInt16 msg, Container& out) {
    Capability c{cap, TWON_DONTCARE16, nullptr};
    Result r = call(DG_CONTROL, DAT_CAPABILITY, msg, &c);
    // Cleared whatever the result, so a failed query never leaves an earlier container in out.
    out = Container{};
    if ((r.rc == TWRC_SUCCESS || r.rc == TWRC_CHECKSTATUS) && c.container) {
        out.conType = c.conType;
        auto* bytes = static_cast<const uint8_t*>(GlobalLock(c.container));
        // GlobalSize may exceed the size asked for at allocation, so bytes can have a tail;
        // readers must go by the container's own counts.
        out.bytes.assign(bytes, bytes + GlobalSize(c.container));
        GlobalUnlock(c.container);
        GlobalFree(c.container);
    }
    return r;
}

// On TWRC_CHECKSTATUS, Result::ok() is false although call() has marked the source enabled.
Result Session::enable(bool showUI) {
    UserInterface ui{};
    ui.showUI = showUI;
    ui.modalUI = 0;
    ui.parent = window_;
    return call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
}

// Offers every message of this thread to the source first, since its signals come back through
// MSG_PROCESSEVENT. The timer wakes GetMessageA even when the source stays silent.
bool Session::waitForTransfer(unsigned timeoutMs, std::string& error) {
    const UINT_PTR guard = SetTimer(window_, 1, timeoutMs, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        Event event{&message, MSG_NULL};
        UInt16 rc = dsm_(&app_, &source_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        if (event.message == MSG_XFERREADY) {
            KillTimer(window_, guard);
            return true;
        }
        // The source is still enabled on this path; disabling it is left to the caller or close().
        if (event.message == MSG_CLOSEDSREQ) {
            KillTimer(window_, guard);
            error = "the source asked to be closed";
            return false;
        }
        // Messages the source claimed were handled by it and must not be dispatched again.
        if (rc == TWRC_NOTDSEVENT) {
            if (message.message == WM_TIMER && message.hwnd == window_ && message.wParam == guard) {
                KillTimer(window_, guard);
                error = "no MSG_XFERREADY within " + std::to_string(timeoutMs) + " ms";
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    error = "the event loop ended";
    return false;
}

Result Session::imageInfo(ImageInfo& info) {
    std::memset(&info, 0, sizeof info);
    return call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

Result Session::nativeTransfer(Image& image, std::string& error) {
    Handle dib = nullptr;
    Result r = call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    // A delivered image is reported as TWRC_XFERDONE, so ok() is false on success. With any other
    // code dib is not touched.
    if (r.rc != TWRC_XFERDONE) return r;
    const auto* base = static_cast<const uint8_t*>(GlobalLock(dib));
    BITMAPINFOHEADER header;
    std::memcpy(&header, base, sizeof header);
    const uint32_t bits = header.biBitCount;
    // A zero biClrUsed means a full palette: 2 entries for 1 bit, 256 for 8 bits.
    const uint32_t colours = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) : 0;
    const auto* palette = reinterpret_cast<const RGBQUAD*>(base + header.biSize);
    const uint8_t* rows = base + header.biSize + colours * sizeof(RGBQUAD);
    // DIB rows are padded to four bytes: 10 pixels of 24 bits are 30 bytes, and (240 + 31) / 32 *
    // 4 gives 32.
    const uint32_t stride = (header.biWidth * bits + 31) / 32 * 4;
    const bool bottomUp = header.biHeight > 0;
    image.width = static_cast<uint32_t>(header.biWidth);
    image.height = static_cast<uint32_t>(bottomUp ? header.biHeight : -header.biHeight);
    image.pixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
    // Pixels per metre to dots per inch: 11811 * 0.0254 is 299.9994, which rounds to 300.
    image.dpi = static_cast<uint32_t>(std::lround(header.biXPelsPerMeter * 0.0254));
    image.dpiY = static_cast<uint32_t>(std::lround(header.biYPelsPerMeter * 0.0254));
    if (bits != 1 && bits != 8 && bits != 24) {
        error = "a DIB of " + std::to_string(bits) + " bits";
    } else {
        image.pixels.assign(static_cast<size_t>(image.rowBytes()) * image.height, 0);
        for (uint32_t y = 0; y < image.height; ++y) {
            const uint8_t* in = rows + static_cast<size_t>(bottomUp ? image.height - 1 - y : y) * stride;
            uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * image.rowBytes();
            for (uint32_t x = 0; x < image.width; ++x) {
                if (bits == 24) {
                    // DIB pixels are stored blue, green, red.
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                } else if (bits == 8) {
                    out[x] = palette[in[x]].rgbGreen;
                } else {
                    // The leftmost pixel is the top bit. The palette decides which index is dark,
                    // so either palette order ends as 1 = black.
                    bool set = (in[x / 8] >> (7 - x % 8)) & 1;
                    if (palette[set].rgbGreen < 128) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
    }
    GlobalUnlock(dib);
    GlobalFree(dib);
    return r;
}

// Gathers the image strip by strip; bufferBytes of 0 takes the source's preferred size. As in
// nativeTransfer(), success ends with TWRC_XFERDONE.
Result Session::memoryTransfer(Image& image, uint32_t bufferBytes, bool asHandle, std::string& error) {
    ImageInfo info;
    Result r = imageInfo(info);
    if (!r.ok()) {
        error = "DAT_IMAGEINFO failed";
        return r;
    }
    image.width = static_cast<uint32_t>(info.imageWidth);
    image.height = static_cast<uint32_t>(info.imageLength);
    image.pixelType = static_cast<uint16_t>(info.pixelType);
    image.dpi = static_cast<uint32_t>(std::lround(fixValue(fixBits(info.xResolution))));
    image.dpiY = static_cast<uint32_t>(std::lround(fixValue(fixBits(info.yResolution))));
    image.pixels.assign(static_cast<size_t>(image.rowBytes()) * image.height, 0);
    if (bufferBytes == 0) {
        SetupMemXfer setup{};
        r = call(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        if (!r.ok()) {
            error = "DAT_SETUPMEMXFER failed";
            return r;
        }
        bufferBytes = setup.preferred;
    }
    HGLOBAL handle = GlobalAlloc(GHND, bufferBytes);
    std::vector<uint8_t> plain(asHandle ? 0 : bufferBytes);
    for (;;) {
        // Built afresh for each strip, since the source writes its results into it.
        ImageMemXfer xfer{};
        xfer.memory.flags = TWMF_APPOWNS | (asHandle ? TWMF_HANDLE : TWMF_POINTER);
        xfer.memory.length = bufferBytes;
        xfer.memory.theMem = asHandle ? static_cast<void*>(handle) : plain.data();
        r = call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (r.rc != TWRC_SUCCESS && r.rc != TWRC_XFERDONE) break;
        // Strips must span the full width, though rows may carry padding: for 10 RGB pixels a row
        // needs 30 bytes, and 16 rows padded to 32 must report 512 written.
        if (xfer.columns != image.width || xfer.bytesPerRow < image.rowBytes() ||
            xfer.yOffset + xfer.rows > image.height || xfer.bytesWritten != xfer.rows * xfer.bytesPerRow) {
            error = "a strip that does not fit the image";
            r.rc = TWRC_FAILURE;
            break;
        }
        const uint8_t* strip = asHandle ? static_cast<const uint8_t*>(GlobalLock(handle)) : plain.data();
        for (uint32_t i = 0; i < xfer.rows; ++i) {
            uint8_t* out = image.pixels.data() + static_cast<size_t>(xfer.yOffset + i) * image.rowBytes();
            std::memcpy(out, strip + static_cast<size_t>(i) * xfer.bytesPerRow, image.rowBytes());
            // TWAIN's default flavour has 0 for black; ours has 1.
            if (image.pixelType == TWPT_BW)
                for (uint32_t b = 0; b < image.rowBytes(); ++b) out[b] = static_cast<uint8_t>(~out[b]);
        }
        if (asHandle) GlobalUnlock(handle);
        // The last strip arrives together with TWRC_XFERDONE, so this test has to follow the copy.
        if (r.rc == TWRC_XFERDONE) break;
    }
    GlobalFree(handle);
    // The inversion also turned the padding bits over. For a width of 10 the mask is 0xc0, which
    // keeps two pixels of the last byte and zeroes the rest.
    if (image.pixelType == TWPT_BW && image.width % 8 != 0)
        for (uint32_t y = 0; y < image.height; ++y)
            image.pixels[static_cast<size_t>(y) * image.rowBytes() + image.width / 8] &=
                static_cast<uint8_t>(0xff << (8 - image.width % 8));
    return r;
}

// Acknowledges the image just transferred; pending tells how many remain. It starts from zero, so
// a refused call that writes nothing reads as none left.
Result Session::endTransfer(UInt16& pending) {
    PendingXfers p{};
    Result r = call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &p);
    pending = p.count;
    return r;
}

}  // namespace quillon::twclient
