/*
 * Gives the enumerations the exact text used in eSCL documents and tells whether an offer holds a
 * value. The settings reader compares client text with these names, so changing a spelling changes
 * which requests are accepted.
 */
#include "scanner.h"

#include <algorithm>

namespace quillon::escl {

const char* colorModeName(ColorMode mode) {
    switch (mode) {
        case ColorMode::BlackAndWhite1:
            return "BlackAndWhite1";
        case ColorMode::Grayscale8:
            return "Grayscale8";
        case ColorMode::Grayscale16:
            return "Grayscale16";
        case ColorMode::RGB24:
            return "RGB24";
        case ColorMode::RGB48:
            // Leaving the last case to the return below gives every path a result without a
            // default label.
            break;
    }
    return "RGB48";
}

const char* mimeType(DocumentFormat format) {
    switch (format) {
        case DocumentFormat::Jpeg:
            return "image/jpeg";
        case DocumentFormat::Pdf:
            return "application/pdf";
        case DocumentFormat::Png:
            return "image/png";
        case DocumentFormat::Tiff:
            break;
    }
    return "image/tiff";
}

bool ScannerOffer::offers(ColorMode mode) const {
    return std::find(colorModes.begin(), colorModes.end(), mode) != colorModes.end();
}
bool ScannerOffer::offers(DocumentFormat format) const {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}
// Only an exact match counts: with 100 and 300 listed, 200 is refused and not rounded.
bool ScannerOffer::offersResolution(unsigned dpi) const {
    return std::find(resolutions.begin(), resolutions.end(), dpi) != resolutions.end();
}

}  // namespace quillon::escl
