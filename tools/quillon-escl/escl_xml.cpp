/*
 * Builds the XML answers by appending strings, with no document tree and no state kept between
 * calls. Each document starts with header(), which leaves its root element open, so the function
 * that called it must append the matching closing tag. Values go through element(), which escapes
 * them, while tag names and literal markup are appended as they stand.
 */
#include "escl_xml.h"

#include "scan_settings.h"

namespace quillon::escl {

namespace {

// Only the value is escaped: A&B is written as A&amp;B between the tags. The name is copied into
// both tags unchanged, so it must already be a valid prefixed name.
std::string element(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + xmlEscaped(value) + "</" + name + ">";
}
std::string element(const char* name, std::int64_t value) { return element(name, std::to_string(value)); }

std::string header(const char* root) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scan:") + root + " xmlns:scan=\"" +
           kEsclNamespace + "\" xmlns:pwg=\"" + kPwgNamespace + "\">" + element("pwg:Version", kEsclVersion);
}

// A range that is not present gives an empty string, so its element is left out altogether instead
// of being stated with zeros.
std::string range(const char* name, const ValueRange& r) {
    if (!r.present()) return {};
    return std::string("<scan:") + name + ">" + element("scan:Min", r.min) + element("scan:Max", r.max) +
           element("scan:Normal", r.normal) + element("scan:Step", r.step) + "</scan:" + name + ">";
}

}  // namespace

const char* jobStateName(JobState state) {
    switch (state) {
        case JobState::Pending:
            return "Pending";
        case JobState::Processing:
            return "Processing";
        case JobState::Completed:
            return "Completed";
        case JobState::Canceled:
            return "Canceled";
        case JobState::Aborted:
            break;
    }
    // Aborted reaches this return through its break, as would a value outside the enumeration.
    // With no default label, a compiler can warn when a new state has no case.
    return "Aborted";
}

// Goes over the input once and writes to a separate string, so the & of an entity just added is
// not escaped again: a<b&c becomes a&lt;b&amp;c. Text that is already escaped would be escaped
// twice, so callers pass it raw. Other bytes, UTF-8 sequences included, are copied unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string capabilitiesXml(const ScannerOffer& offer, const std::string& adminUri) {
    std::string x = header("ScannerCapabilities");
    x += element("pwg:MakeAndModel", offer.make + " " + offer.model);
    x += element("pwg:SerialNumber", offer.serial);
    x += element("scan:Manufacturer", offer.make);
    x += element("scan:UUID", offer.uuid);
    if (!adminUri.empty()) x += element("scan:AdminURI", adminUri);
    x += "<scan:Platen><scan:PlatenInputCaps>";
    x += element("scan:MinWidth", offer.minWidth) + element("scan:MaxWidth", offer.maxWidth);
    x += element("scan:MinHeight", offer.minHeight) + element("scan:MaxHeight", offer.maxHeight);
    x += element("scan:MaxScanRegions", 1);
    x += "<scan:SettingProfiles><scan:SettingProfile><scan:ColorModes>";
    for (ColorMode m : offer.colorModes) x += element("scan:ColorMode", colorModeName(m));
    x += "</scan:ColorModes><scan:DocumentFormats>";
    for (DocumentFormat f : offer.formats) x += element("pwg:DocumentFormat", mimeType(f));
    for (DocumentFormat f : offer.formats) x += element("scan:DocumentFormatExt", mimeType(f));
    x += "</scan:DocumentFormats><scan:SupportedResolutions><scan:DiscreteResolutions>";
    // One number serves both axes, so only equal horizontal and vertical resolutions are offered.
    for (unsigned r : offer.resolutions)
        x += "<scan:DiscreteResolution>" + element("scan:XResolution", r) + element("scan:YResolution", r) +
             "</scan:DiscreteResolution>";
    x += "</scan:DiscreteResolutions></scan:SupportedResolutions><scan:ColorSpaces>";
    // RGB is stated when either colour depth is offered; Grayscale is stated whatever the modes
    // are.
    bool colour = offer.offers(ColorMode::RGB24) || offer.offers(ColorMode::RGB48);
    if (colour) x += element("scan:ColorSpace", "RGB");
    x += element("scan:ColorSpace", "Grayscale");
    x += "</scan:ColorSpaces></scan:SettingProfile></scan:SettingProfiles><scan:SupportedIntents>";
    for (const char* intent : {"Document", "TextAndGraphic", "Photo", "Preview"})
        x += element("scan:Intent", intent);
    x += "</scan:SupportedIntents>";
    // Takes the last entry as the highest, so the list must be in ascending order: 100, 300, 600
    // gives 600. The test for an empty list is needed because back() on one is undefined.
    unsigned optical = offer.resolutions.empty() ? 0 : offer.resolutions.back();
    x += element("scan:MaxOpticalXResolution", optical) + element("scan:MaxOpticalYResolution", optical);
    x += "</scan:PlatenInputCaps></scan:Platen>";
    x += range("BrightnessSupport", offer.brightness);
    x += range("ContrastSupport", offer.contrast);
    x += range("ThresholdSupport", offer.threshold);
    x += "</scan:ScannerCapabilities>\n";
    return x;
}

// The scanner's state comes from the caller and is not worked out from the jobs, so the two must
// be taken at the same moment to agree. Jobs keep the order given, and an empty list still gives a
// Jobs element, with nothing in it.
std::string statusXml(bool processing, const std::vector<JobView>& jobs) {
    std::string x = header("ScannerStatus");
    x += element("pwg:State", processing ? "Processing" : "Idle");
    x += "<scan:Jobs>";
    for (const JobView& job : jobs) {
        x += "<scan:JobInfo>";
        x += element("pwg:JobUri", "/eSCL/ScanJobs/" + job.uuid);
        x += element("pwg:JobUuid", job.uuid);
        x += element("scan:Age", job.ageSeconds);
        x += element("pwg:ImagesCompleted", job.imagesCompleted);
        x += element("pwg:ImagesToTransfer", job.imagesToTransfer);
        x += element("pwg:JobState", jobStateName(job.state));
        x += "<pwg:JobStateReasons>" + element("pwg:JobStateReason", job.reason) + "</pwg:JobStateReasons>";
        x += "</scan:JobInfo>";
    }
    x += "</scan:Jobs></scan:ScannerStatus>\n";
    return x;
}

// Of the job only the uuid is used; the sizes come from the geometry, which the caller must have
// matched to that job.
std::string scanImageInfoXml(const JobView& job, const ImageGeometry& geometry) {
    std::string x = header("ScanImageInfo");
    x += element("pwg:JobUri", "/eSCL/ScanJobs/" + job.uuid);
    x += element("pwg:JobUuid", job.uuid);
    x += element("scan:ActualWidth", geometry.width);
    x += element("scan:ActualHeight", geometry.height);
    x += element("scan:ActualBytesPerLine", geometry.bytesPerLine);
    x += "</scan:ScanImageInfo>\n";
    return x;
}

}  // namespace quillon::escl
