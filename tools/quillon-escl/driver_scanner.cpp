/*
 * Puts the host layer's scanner behind the Scanner interface. DriverScanner::open picks the
 * device, reads the host offer into host_ and derives the eSCL offer_ from it, so it has to
 * succeed before the other calls are of use. check and scan both go through planJob with the same
 * host_, so a job that passed the check is planned the same way when it runs. scan wraps the
 * format's writer in WatchedWriter and the caller's observer in Progress; these carry the image's
 * shape, the line counts and the wish to stop between the scan session and the caller.
 */
#include "driver_scanner.h"

#include <cstdio>

#include "devices/emulated_device.h"
#include "escl_plan.h"
#include "platform/temporary_file.h"
#include "scan/scan_session.h"
#include "status/status_names.h"
#include "writers/image_writer.h"

namespace quillon::escl {

namespace {

// Tiff leaves the switch and shares the last return, so a new enumerator without a case of its own
// would be written as TIFF.
host::FileFormat fileFormat(DocumentFormat format) {
    switch (format) {
        case DocumentFormat::Jpeg:
            return host::FileFormat::Jpeg;
        case DocumentFormat::Pdf:
            return host::FileFormat::Pdf;
        case DocumentFormat::Png:
            return host::FileFormat::Png;
        case DocumentFormat::Tiff:
            break;
    }
    return host::FileFormat::Tiff;
}

// Thousandths of an inch to three-hundredths, never past what was given.
std::uint32_t threeHundredths(std::uint32_t thousandths) { return thousandths * 3 / 10; }

// A list that forms no run gives the default range. Zero becomes the normal value when the range
// holds it, otherwise the lowest value does: a run from 10 to 50 gets 10.
ValueRange rangeOf(const std::vector<std::int32_t>& values) {
    host::ValueRun run = host::valueRun(values);
    ValueRange range;
    if (!run.present()) return range;
    range.min = run.first;
    range.max = run.last;
    range.step = run.step;
    range.normal = range.holds(0) ? 0 : range.min;
    return range;
}

// A name-based UUID (version 5 layout) from two 64-bit FNV-1a hashes of the identity: the
// same scanner gives the same UUID at every start.
std::uint64_t fnv1a(const std::string& text, std::uint64_t hash) {
    // Taken as unsigned, a byte above 127 is not sign-extended into the hash's upper bits, so the
    // result does not depend on the platform's char.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

std::string identityUuid(const std::string& identity) {
    // The second hash starts from the first and covers a longer text. Changing a start value, the
    // suffix or the byte order below would give known scanners new UUIDs.
    std::uint64_t high = fnv1a(identity, 0xCBF29CE484222325ull);
    std::uint64_t low = fnv1a(identity + "/quillon-escl", high);
    unsigned char b[16];
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<unsigned char>(high >> (8 * (7 - i)));
        b[8 + i] = static_cast<unsigned char>(low >> (8 * (7 - i)));
    }
    // The upper half of byte 6 becomes the version and the top two bits of byte 8 the variant:
    // 0xAB in byte 6 turns into 0x5B, 0xFF in byte 8 into 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x50);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Hands the writer on, and tells the observer the image's shape once the scan has it.
class WatchedWriter final : public host::ImageWriter {
public:
    // Keeps only a reference to the observer, which must outlive the writer.
    WatchedWriter(std::unique_ptr<host::ImageWriter> inner, const ScanObserver& observer)
        : inner_(std::move(inner)), observer_(observer) {}
    bool open(std::FILE* file, const host::ImageInfo& info) override {
        // Reported before the inner writer opens, so the shape is known before that writer has put
        // out a byte. EsclService::nextDocument holds its answer back until this call or the
        // scan's end.
        if (observer_.started) {
            ImageGeometry g;
            g.width = info.width;
            g.height = info.height;
            g.bytesPerLine = static_cast<std::uint32_t>(host::rowBytes(info));
            g.dpiX = info.dpiX;
            g.dpiY = info.dpiY;
            observer_.started(g);
        }
        // scan asks this wrapper for the error, not the inner writer, so each failing call has to
        // bring the inner text over.
        return inner_->open(file, info) || fail(inner_->error());
    }
    bool writeRow(const std::uint8_t* row) override { return inner_->writeRow(row) || fail(inner_->error()); }
    std::uint8_t* rowSlot() override { return inner_->rowSlot(); }
    bool finish() override { return inner_->finish() || fail(inner_->error()); }
    bool needsSeek() const override { return inner_->needsSeek(); }
    bool takesPlanes() const override { return inner_->takesPlanes(); }

private:
    std::unique_ptr<host::ImageWriter> inner_;
    const ScanObserver& observer_;
};

class Progress final : public host::ScanObserver {
public:
    explicit Progress(const escl::ScanObserver& observer) : observer_(observer) {}
    // Only stores the counts; the observer gets them when the session next calls stopRequested.
    void linesDone(std::uint64_t, std::uint64_t done, std::uint64_t total, int, int) override {
        done_ = done;
        total_ = total;
    }
    // The observer answers true to go on, the session wants true to stop, hence the negation.
    // Without a progress callback the scan is never stopped from here.
    bool stopRequested() override { return observer_.progress && !observer_.progress(done_, total_); }

private:
    const escl::ScanObserver& observer_;
    std::uint64_t done_ = 0, total_ = 0;
};

}  // namespace

ScannerOffer esclOffer(const host::ScannerOffer& offer, const host::DeviceEntry& device) {
    ScannerOffer o;
    o.make = device.vendor;
    o.model = device.model + " (driver model " + std::to_string(offer.modelId) + ")";
    char serial[32];
    std::snprintf(serial, sizeof serial, "%02X%02X-%04X-%02X", offer.modelCode, offer.modelId,
                  offer.productRevision, offer.optionFlags);
    o.serial = serial;
    // Model and serial are part of the hashed identity, so both must be filled in before this
    // line.
    o.uuid = identityUuid(device.name + "/" + o.model + "/" + o.serial);
    // Rounding down keeps a full-width region inside the bed: 8504 thousandths are offered as
    // 2551, which thousandthsOf turns back into 8503.
    o.maxWidth = threeHundredths(offer.maxWidth);
    o.maxHeight = threeHundredths(offer.maxHeight);
    o.resolutions.assign(offer.resolutions.begin(), offer.resolutions.end());
    // A pixel at the base resolution, which the plan asks of every area, with room for the
    // rounding into thousandths.
    unsigned base = offer.baseResolution() != 0 ? offer.baseResolution() : 300;
    // At a base of 300 this gives 599 / 300 + 1 = 2. A width of 1 would become 3 thousandths, and
    // pickEdge refuses that because 3 * 300 / 1000 is 0.
    o.minWidth = o.minHeight = (300 + base - 1) / base + 1;
    o.colorModes = {ColorMode::BlackAndWhite1, ColorMode::Grayscale8};
    bool wide = offer.widestDepth() != 0;
    if (wide) o.colorModes.push_back(ColorMode::Grayscale16);
    if (offer.colour()) o.colorModes.push_back(ColorMode::RGB24);
    if (offer.colour() && wide) o.colorModes.push_back(ColorMode::RGB48);
    // The order counts: createJob falls back to the first format in the list when its default one
    // is not offered.
    for (DocumentFormat f :
         {DocumentFormat::Jpeg, DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Tiff})
        if (host::formatAvailable(fileFormat(f))) o.formats.push_back(f);
    o.contrast = rangeOf(offer.contrast);
    o.brightness = rangeOf(offer.brightness);
    // A bi-level scan's threshold, as a one-cell pattern: the scanner's own threshold is 128.
    o.threshold = {0, 255, host::kPlainThreshold, 1};
    return o;
}

bool DriverScanner::open(const std::string& device, const std::string& emulatorSettings, std::string& error) {
    host::DeviceList devices = host::standardDevices();
    device_ = devices.open(device, error);
    if (!device_) return false;
    host::EmulatorControls* emulator = device_->emulator();
    if (emulator != nullptr && emulator->canConfigure() && !emulator->configure(emulatorSettings, error)) {
        error = "the emulated scanner refused its settings: " + error;
        return false;
    }
    std::int32_t status = host::readScannerOffer(host_);
    if (status != QUILLON_STATUS_SUCCESS) {
        error = "the scanner could not be identified: " + host::describeStatus(status);
        return false;
    }
    // These changes must come after the offer is read and before esclOffer, which builds the
    // serial and UUID from modelCode and offers the 16-bit modes only if there is a wide depth.
    if (emulator != nullptr) {
        host_.modelCode = static_cast<std::uint16_t>(emulator->modelCode());
        if (emulator->takesWideSamples()) host_.wideDepths = {10, 12};
    }
    offer_ = esclOffer(host_, device_->entry());
    return true;
}

// Makes a full plan and throws it away; an empty string means the settings can be scanned.
std::string DriverScanner::check(const JobSettings& settings) const {
    host::ScanPlan plan;
    std::string error;
    return planJob(settings, host_, plan, error) ? std::string() : error;
}

ScanResult DriverScanner::scan(const JobSettings& settings, std::FILE* out, const ScanObserver& observer) {
    ScanResult result;
    host::ScanPlan plan;
    if (!planJob(settings, host_, plan, result.message)) return result;

    host::FileFormat format = fileFormat(settings.format);
    WatchedWriter writer(host::makeWriter(format), observer);
    // A writer that goes back in its file (TIFF) writes into a temporary file, sent once
    // complete; every other format streams as it is made.
    std::FILE* spool = writer.needsSeek() ? openTemporaryFile() : nullptr;
    if (writer.needsSeek() && spool == nullptr) {
        result.message = "no room for the image's temporary copy";
        return result;
    }
    Progress progress(observer);
    host::ScanRequest request;
    request.plan = &plan;
    request.offer = &host_;
    request.format = format;
    request.stream = spool != nullptr ? spool : out;
    request.shownName = "the client";
    request.writer = &writer;
    request.observer = &progress;
    host::ScanOutcome outcome = host::runScan(request);
    // finish runs only after a complete scan, and before the message is taken below, so that an
    // error while finishing is the one reported.
    result.ok = outcome.kind == host::ScanOutcome::Kind::Done && writer.finish();
    result.canceled = outcome.kind == host::ScanOutcome::Kind::Interrupted;
    result.message = outcome.kind == host::ScanOutcome::Kind::Done ? writer.error() : outcome.message;
    if (result.ok && spool != nullptr) {
        std::rewind(spool);
        char buffer[64 * 1024];
        std::size_t got = 0;
        while (result.ok && (got = std::fread(buffer, 1, sizeof buffer, spool)) > 0)
            result.ok = std::fwrite(buffer, 1, got, out) == got;
        if (!result.ok) result.message = "the client stopped reading";
    }
    // Bytes still held in the stream's buffer may fail only here, so success is not final until
    // the flush has worked.
    if (result.ok && std::fflush(out) != 0) {
        result.ok = false;
        result.message = "the client stopped reading";
    }
    if (spool != nullptr) std::fclose(spool);
    return result;
}

}  // namespace quillon::escl
