#include "driver_scanner.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "driver_session.h"
#include "image_writer.h"
#include "status_names.h"
#include "talvex_emulator.h"

namespace quillon::escl {

namespace {

tool::FileFormat fileFormat(DocumentFormat format) {
    switch (format) {
        case DocumentFormat::Jpeg:
            return tool::FileFormat::Jpeg;
        case DocumentFormat::Pdf:
            return tool::FileFormat::Pdf;
        case DocumentFormat::Png:
            return tool::FileFormat::Png;
        case DocumentFormat::Tiff:
            break;
    }
    return tool::FileFormat::Tiff;
}

// Thousandths of an inch to three-hundredths, never past what was given.
std::uint32_t threeHundredths(std::uint32_t thousandths) { return thousandths * 3 / 10; }
double millimetres(std::uint32_t threeHundredthsOfInch) { return threeHundredthsOfInch * 25.4 / 300.0; }

ValueRange rangeOf(const std::vector<std::int32_t>& values) {
    ValueRange range;
    if (values.size() < 2) return range;
    std::int32_t step = values[1] - values[0];
    if (step <= 0) return range;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (values[i] - values[i - 1] != step) return range;
    range.min = values.front();
    range.max = values.back();
    range.step = step;
    range.normal = range.holds(0) ? 0 : range.min;
    return range;
}

// A name-based UUID (version 5 layout) from two 64-bit FNV-1a hashes of the identity: the
// same scanner gives the same UUID at every start.
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string identityUuid(const std::string& identity) {
    std::uint64_t high = fnv1a(identity, 0xCBF29CE484222325ull);
    std::uint64_t low = fnv1a(identity + "/quillon-escl", high);
    unsigned char b[16];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<unsigned char>(high >> (8 * (7 - i)));
        b[8 + i] = static_cast<unsigned char>(low >> (8 * (7 - i)));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x50);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

bool configure(const std::string& settings, std::string& error) {
    int result = 1;
    try {
        result = talvexConfigure(settings.c_str());
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (result == 0) return true;
    const char* last = talvexLastError();
    error = "the emulated scanner refused its settings: " +
            std::string(last != nullptr && *last != '\0' ? last : "no reason given");
    return false;
}

}  // namespace

ScannerOffer offerFromCaps(const tool::ScannerCaps& caps) {
    ScannerOffer offer;
    offer.make = "Quillon";
    offer.model = std::string("flatbed, ") + tool::modelClass(caps.modelId);
    char serial[32];
    std::snprintf(serial, sizeof serial, "%02X%02X-%04X-%02X", caps.modelCode, caps.modelId,
                  caps.productRevision, caps.optionFlags);
    offer.serial = serial;
    offer.firmware = tool::revisionText(caps.productRevision);
    offer.uuid = identityUuid(offer.model + "/" + offer.serial);
    offer.maxWidth = threeHundredths(caps.maxWidth);
    offer.maxHeight = threeHundredths(caps.maxHeight);
    for (std::uint16_t r : caps.resolutions)
        if (r != 0 && caps.offersResolution(r)) offer.resolutions.push_back(r);
    std::sort(offer.resolutions.begin(), offer.resolutions.end());
    offer.resolutions.erase(std::unique(offer.resolutions.begin(), offer.resolutions.end()),
                            offer.resolutions.end());
    // A pixel at the base resolution, which the plan asks of every area, with room for the
    // rounding into thousandths.
    unsigned base = caps.baseResolution() != 0 ? caps.baseResolution() : 300;
    offer.minWidth = offer.minHeight = (300 + base - 1) / base + 1;
    offer.colorModes = {ColorMode::BlackAndWhite1, ColorMode::Grayscale8};
    bool wide = caps.widestDepth() != 0;
    if (wide) offer.colorModes.push_back(ColorMode::Grayscale16);
    if (caps.colour()) offer.colorModes.push_back(ColorMode::RGB24);
    if (caps.colour() && wide) offer.colorModes.push_back(ColorMode::RGB48);
    for (DocumentFormat f :
         {DocumentFormat::Jpeg, DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Tiff})
        if (tool::formatAvailable(fileFormat(f))) offer.formats.push_back(f);
    offer.contrast = rangeOf(caps.listA);
    offer.brightness = rangeOf(caps.listB);
    return offer;
}

tool::ToolOptions toolOptions(const JobSettings& settings) {
    tool::ToolOptions options;
    switch (settings.mode) {
        case ColorMode::BlackAndWhite1:
            options.mode = tool::ScanMode::Lineart;
            break;
        case ColorMode::Grayscale8:
        case ColorMode::Grayscale16:
            options.mode = tool::ScanMode::Gray;
            break;
        case ColorMode::RGB24:
        case ColorMode::RGB48:
            options.mode = tool::ScanMode::Color;
            break;
    }
    if (settings.mode == ColorMode::Grayscale16 || settings.mode == ColorMode::RGB48) options.depth = 16;
    options.resolution = settings.resolution;
    options.left = millimetres(settings.region.x);
    options.top = millimetres(settings.region.y);
    if (settings.region.width != 0) options.width = millimetres(settings.region.width);
    if (settings.region.height != 0) options.height = millimetres(settings.region.height);
    if (settings.hasBrightness)
        options.brightness =
            tool::ChannelSetting{{settings.brightness, settings.brightness, settings.brightness}};
    if (settings.hasContrast)
        options.contrast = tool::ChannelSetting{{settings.contrast, settings.contrast, settings.contrast}};
    options.format = fileFormat(settings.format);
    return options;
}

bool DriverScanner::open(const std::string& emulatorSettings, std::string& error) {
    if (!configure(emulatorSettings, error)) return false;
    std::int32_t status = tool::identifyScanner(caps_);
    if (status != QUILLON_STATUS_SUCCESS) {
        error = "the scanner could not be identified: " + tool::describeStatus(status);
        return false;
    }
    caps_.modelCode = static_cast<std::uint16_t>(talvexModelCode());
    if (talvexTakesWideSamples() != 0) caps_.wideDepths = {10, 12};
    offer_ = offerFromCaps(caps_);
    return true;
}

bool DriverScanner::plan(const JobSettings& settings, tool::ScanPlan& plan, std::string& error) const {
    return tool::makePlan(toolOptions(settings), caps_, plan, error);
}

std::string DriverScanner::check(const JobSettings& settings) const {
    tool::ScanPlan plan;
    std::string error;
    return this->plan(settings, plan, error) ? std::string() : error;
}

ScanResult DriverScanner::scan(const JobSettings& settings, std::FILE* out, const ScanObserver& observer) {
    ScanResult result;
    tool::ScanPlan plan;
    if (!this->plan(settings, plan, result.message)) return result;

    tool::FileFormat format = fileFormat(settings.format);
    // A writer that goes back in its file (TIFF) writes into an anonymous temporary file,
    // sent once complete; every other format streams as it is made.
    bool spooled = tool::makeWriter(format)->needsSeek();
    std::FILE* spool = spooled ? std::tmpfile() : nullptr;
    if (spooled && spool == nullptr) {
        result.message = "no room for the image's temporary copy";
        return result;
    }

    tool::ScanRequest request;
    request.plan = &plan;
    request.caps = &caps_;
    request.format = format;
    request.stream = spooled ? spool : out;
    request.onStart = [&](const tool::ImageInfo& info) {
        if (!observer.started) return;
        ImageGeometry geometry;
        geometry.width = info.width;
        geometry.height = info.height;
        geometry.bytesPerLine = static_cast<std::uint32_t>(tool::rowBytes(info));
        geometry.dpiX = info.dpiX;
        geometry.dpiY = info.dpiY;
        observer.started(geometry);
    };
    request.onLines = observer.progress;
    tool::ScanOutcome outcome = tool::runScan(request);
    result.ok = outcome.kind == tool::ScanOutcome::Kind::Done;
    result.canceled = outcome.kind == tool::ScanOutcome::Kind::Interrupted;
    result.message = outcome.message;
    if (result.ok && spooled) {
        std::rewind(spool);
        char buffer[64 * 1024];
        std::size_t got = 0;
        while (result.ok && (got = std::fread(buffer, 1, sizeof buffer, spool)) > 0)
            result.ok = std::fwrite(buffer, 1, got, out) == got;
        if (!result.ok) result.message = "the client stopped reading";
    }
    if (result.ok && std::fflush(out) != 0) {
        result.ok = false;
        result.message = "the client stopped reading";
    }
    if (spool != nullptr) std::fclose(spool);
    return result;
}

}  // namespace quillon::escl
