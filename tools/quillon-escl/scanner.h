// What the server needs of a scanner: its offer in eSCL's terms, a check of a job's settings
// and the scan itself into a stream. The driver's implementation (driver_scanner.h) fills it
// from the host code; the tests give a scripted one.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quillon::escl {

enum class ColorMode { BlackAndWhite1, Grayscale8, Grayscale16, RGB24, RGB48 };
enum class DocumentFormat { Jpeg, Pdf, Png, Tiff };

const char* colorModeName(ColorMode mode);
const char* mimeType(DocumentFormat format);

// An arithmetic run of values, as eSCL's Min/Max/Normal/Step ranges give it.
struct ValueRange {
    std::int32_t min = 0, max = 0, normal = 0, step = 1;
    bool present() const { return max > min; }
    bool holds(std::int32_t v) const { return v >= min && v <= max && (v - min) % step == 0; }
};

// Lengths in three-hundredths of an inch, eSCL's unit.
struct ScannerOffer {
    std::string make, model, serial, uuid, firmware;
    std::uint32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    std::vector<ColorMode> colorModes;
    std::vector<unsigned> resolutions;  // dpi, ascending
    std::vector<DocumentFormat> formats;
    ValueRange brightness, contrast, threshold;
    bool offers(ColorMode mode) const;
    bool offers(DocumentFormat format) const;
    bool offersResolution(unsigned dpi) const;
};

struct Region {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // three-hundredths of an inch
};

// A job's settings as read from ScanSettings; what a client left out holds the scanner's
// defaults.
struct JobSettings {
    ColorMode mode = ColorMode::Grayscale8;
    unsigned resolution = 0;  // X and Y, which must agree
    Region region;            // width 0: the whole bed from x, y
    DocumentFormat format = DocumentFormat::Jpeg;
    std::string intent;
    bool hasBrightness = false, hasContrast = false, hasThreshold = false;
    std::int32_t brightness = 0, contrast = 0, threshold = 0;
};

// The image a job makes, known once the scan has started.
struct ImageGeometry {
    std::uint32_t width = 0, height = 0, bytesPerLine = 0;
    unsigned dpiX = 0, dpiY = 0;
};

struct ScanResult {
    bool ok = false;
    bool canceled = false;  // stopped because it was asked to
    std::string message;    // why it failed
};

// Called by the scan as it goes: the geometry once known, then lines done of lines in all.
// Returning false from progress stops the scan.
struct ScanObserver {
    std::function<void(const ImageGeometry&)> started;
    std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
};

class Scanner {
public:
    virtual ~Scanner() = default;
    virtual const ScannerOffer& offer() const = 0;
    // Empty when the scanner can do these settings, else the reason it cannot.
    virtual std::string check(const JobSettings& settings) const = 0;
    // Scans into `out`, which it writes and flushes but does not close.
    virtual ScanResult scan(const JobSettings& settings, std::FILE* out, const ScanObserver& observer) = 0;
};

}  // namespace quillon::escl
