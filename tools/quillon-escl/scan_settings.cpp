/*
 * Turns a client's XML into JobSettings in stages, each of which can end the reading with a
 * reason: size and encoding, parsing, a walk that bounds depth and element count, the root's name
 * and namespace, then the settings one by one. Elements are found by local name and resolved
 * namespace, and one that is missing leaves its field as the caller set it. Fields are written as
 * they are accepted, so after a false return the settings may be partly changed and should not be
 * used.
 */
#include "scan_settings.h"

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "escl_limits.h"

namespace quillon::escl {

namespace {

// The namespace URI an element's prefix stands for, looked up through its ancestors.
std::string namespaceOf(const pugi::xml_node& node) {
    std::string name = node.name();
    std::size_t colon = name.find(':');
    // For "scan:Width" the declaration sought is "xmlns:scan"; for a bare "Width" it is the
    // default one, "xmlns".
    std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + name.substr(0, colon);
    // Walking outwards makes the nearest declaration win, as XML scoping has it. A prefix declared
    // nowhere yields an empty string, which matches neither namespace known() accepts.
    for (pugi::xml_node at = node; at; at = at.parent()) {
        pugi::xml_attribute declared = at.attribute(attribute.c_str());
        if (declared) return declared.value();
    }
    return {};
}

// The view points into the document's own memory, so it must not outlive the document.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An element of eSCL's or the PWG's vocabulary; clients put some in either namespace.
bool known(const pugi::xml_node& node) {
    std::string uri = namespaceOf(node);
    return uri == kEsclNamespace || uri == kPwgNamespace;
}

// Takes the first match in document order and ignores later duplicates, which is why readRegion
// looks for a second ScanRegion itself. With no match it returns an empty node, which tests false.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name && known(c)) return c;
    return {};
}

std::string trimmed(const char* text) {
    std::string_view v = text;
    while (!v.empty() && std::strchr(" \t\r\n", v.front()) != nullptr) v.remove_prefix(1);
    while (!v.empty() && std::strchr(" \t\r\n", v.back()) != nullptr) v.remove_suffix(1);
    return std::string(v);
}

// A value such as "escl:ThreeHundredthsOfInches": the part after a prefix, if any.
std::string unprefixed(const std::string& value) {
    std::size_t colon = value.find(':');
    return colon == std::string::npos ? value : value.substr(colon + 1);
}

// Both bounds are inclusive. The value is stored before the range test, so it means something only
// when the result is true.
bool readInteger(const pugi::xml_node& node, const char* what, std::int64_t lo, std::int64_t hi,
                 std::int64_t& value, std::string& reason) {
    std::string text = trimmed(node.child_value());
    // At most ten characters, so the number fits 64 bits and strtoll cannot overflow. "-100"
    // passes; "+5", "1.5", a lone "-" and an empty element do not.
    bool digits = !text.empty() && text.size() <= 10;
    for (std::size_t i = 0; i < text.size() && digits; ++i)
        digits = (text[i] >= '0' && text[i] <= '9') || (i == 0 && text[i] == '-' && text.size() > 1);
    if (!digits) {
        reason = std::string(what) + " '" + text.substr(0, 32) + "' is not a whole number";
        return false;
    }
    value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < lo || value > hi) {
        reason = std::string(what) + " " + text + " is outside " + std::to_string(lo) + " to " +
                 std::to_string(hi);
        return false;
    }
    return true;
}

// One counter is shared by the whole recursion, so it limits the document and not a single branch.
// The document node is depth 0 and the root element depth 1; an element at exactly kMaxXmlDepth is
// still accepted. Testing the depth on entry also bounds this function's own recursion.
bool withinBounds(const pugi::xml_node& node, std::size_t depth, std::size_t& elements, std::string& reason) {
    if (depth > kMaxXmlDepth) {
        reason = "the document nests deeper than " + std::to_string(kMaxXmlDepth) + " elements";
        return false;
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_doctype) {
            reason = "a DOCTYPE is not accepted";
            return false;
        }
        if (c.type() != pugi::node_element) continue;
        if (++elements > kMaxXmlElements) {
            reason = "the document holds more than " + std::to_string(kMaxXmlElements) + " elements";
            return false;
        }
        if (!withinBounds(c, depth + 1, elements, reason)) return false;
    }
    return true;
}

bool readRegion(const pugi::xml_node& regions, const ScannerOffer& offer, Region& region,
                std::string& reason) {
    pugi::xml_node first = child(regions, "ScanRegion");
    // ScanRegions without a ScanRegion is no error: the region keeps what the caller put there.
    if (!first) return true;
    for (pugi::xml_node next = first.next_sibling(); next; next = next.next_sibling())
        if (next.type() == pugi::node_element && localName(next) == "ScanRegion" && known(next)) {
            reason = "only one ScanRegion is accepted";
            return false;
        }
    if (pugi::xml_node units = child(first, "ContentRegionUnits")) {
        std::string unit = unprefixed(trimmed(units.child_value()));
        if (unit != "ThreeHundredthsOfInches") {
            reason = "ContentRegionUnits '" + unit.substr(0, 40) +
                     "' is not accepted: regions are in ThreeHundredthsOfInches";
            return false;
        }
    }
    // Each value is first held to its own limit; only the sums below show whether offset and size
    // fit together.
    struct Field {
        const char* name;
        std::uint32_t* into;
        std::uint32_t limit;
    } fields[] = {{"XOffset", &region.x, offer.maxWidth},
                  {"YOffset", &region.y, offer.maxHeight},
                  {"Width", &region.width, offer.maxWidth},
                  {"Height", &region.height, offer.maxHeight}};
    for (const Field& f : fields) {
        pugi::xml_node node = child(first, f.name);
        if (!node) continue;
        std::int64_t v = 0;
        if (!readInteger(node, f.name, 0, f.limit, v, reason)) return false;
        *f.into = static_cast<std::uint32_t>(v);
    }
    // On a bed 2550 wide, an offset of 2000 and a width of 1000 each pass alone, but their sum of
    // 3000 is refused here.
    if (region.x + region.width > offer.maxWidth || region.y + region.height > offer.maxHeight) {
        reason = "the ScanRegion runs past the platen (" + std::to_string(offer.maxWidth) + " x " +
                 std::to_string(offer.maxHeight) + " three-hundredths of an inch)";
        return false;
    }
    // The least size applies only to a dimension the client sent, because an omitted one may still
    // be 0, which stands for the rest of the bed. An explicit 0 is refused whenever the offer's
    // least is above 0.
    if ((child(first, "Width") && region.width < offer.minWidth) ||
        (child(first, "Height") && region.height < offer.minHeight)) {
        reason = "the ScanRegion is smaller than the scanner's least (" + std::to_string(offer.minWidth) +
                 " x " + std::to_string(offer.minHeight) + ")";
        return false;
    }
    return true;
}

// The match is exact, case included. A mode that exists but is not offered gets a different reason
// from a name that is unknown.
bool readColorMode(const std::string& text, const ScannerOffer& offer, ColorMode& mode, std::string& reason) {
    for (ColorMode m : {ColorMode::BlackAndWhite1, ColorMode::Grayscale8, ColorMode::Grayscale16,
                        ColorMode::RGB24, ColorMode::RGB48})
        if (text == colorModeName(m)) {
            if (!offer.offers(m)) {
                reason = "ColorMode " + text + " is not offered by this scanner";
                return false;
            }
            mode = m;
            return true;
        }
    reason = "ColorMode '" + text.substr(0, 40) + "' is unknown";
    return false;
}

// Unlike for the colour mode, an unknown type and a known one that is not offered get the same
// answer, since both fall out of the loop.
bool readFormat(const std::string& text, const ScannerOffer& offer, DocumentFormat& format,
                std::string& reason) {
    for (DocumentFormat f :
         {DocumentFormat::Jpeg, DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Tiff})
        if (text == mimeType(f) && offer.offers(f)) {
            format = f;
            return true;
        }
    reason = "DocumentFormat '" + text.substr(0, 60) + "' is not offered";
    return false;
}

// An absent element is a success that leaves both the flag and the value untouched, so the flag
// tells a client's choice from a default.
bool readRange(const pugi::xml_node& node, const char* what, const ValueRange& range, bool& has,
               std::int32_t& value, std::string& reason) {
    if (!node) return true;
    if (!range.present()) {
        reason = std::string(what) + " is not adjustable on this scanner";
        return false;
    }
    std::int64_t v = 0;
    if (!readInteger(node, what, range.min, range.max, v, reason)) return false;
    // The bounds test above has already made the cast to 32 bits lossless. Steps count from the
    // minimum: with -100 as minimum and a step of 25, -75 holds (25 % 25 is 0) and -80 does not
    // (20 % 25 is 20).
    if (!range.holds(static_cast<std::int32_t>(v))) {
        reason = std::string(what) + " " + std::to_string(v) + " is not a step of " +
                 std::to_string(range.step) + " from " + std::to_string(range.min);
        return false;
    }
    has = true;
    value = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0x80 to 0xC1 get length 0 and are refused: they are either continuation bytes
        // or could only begin an overlong two-byte form.
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        // The length test also keeps the loop below from reading past the end when the text stops
        // in mid-character.
        if (length == 0 || byte > 0xF4 || i + length > text.size()) return false;
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
        // AC starts as 2, becomes 0x82 and ends as 0x20AC.
        std::uint32_t code = byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Two-byte forms need no test here, since a lead of 0xC2 or more already gives at least
        // 0x80.
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

bool readScanSettings(std::string_view xml, const ScannerOffer& offer, JobSettings& settings,
                      std::string& reason) {
    // The size is tested first, so the passes over the text that follow have a bounded cost.
    if (xml.size() > kMaxBodyBytes) {
        reason = "ScanSettings larger than " + std::to_string(kMaxBodyBytes) + " bytes";
        return false;
    }
    // The parser is told the encoding below and does not detect it, so the bytes are held to UTF-8
    // beforehand.
    if (!validUtf8(xml)) {
        reason = "ScanSettings is not valid UTF-8";
        return false;
    }
    pugi::xml_document document;
    // DOCTYPE nodes are kept so that they can be refused; pugixml never expands an entity
    // other than the five predefined ones and character references.
    pugi::xml_parse_result parsed = document.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed) {
        reason = std::string("ScanSettings is not well-formed XML: ") + parsed.description() + " at byte " +
                 std::to_string(parsed.offset);
        return false;
    }
    std::size_t elements = 0;
    if (!withinBounds(document, 0, elements, reason)) return false;
    pugi::xml_node root = document.document_element();
    // The root must be in eSCL's own namespace, whereas child() takes the elements below it from
    // either one.
    if (localName(root) != "ScanSettings" || namespaceOf(root) != kEsclNamespace) {
        reason = "the document is not an eSCL ScanSettings (its root is '" +
                 std::string(root.name()).substr(0, 40) + "' in namespace '" +
                 namespaceOf(root).substr(0, 80) + "')";
        return false;
    }

    if (pugi::xml_node source = child(root, "InputSource")) {
        std::string text = trimmed(source.child_value());
        if (text != "Platen") {
            reason = "InputSource '" + text.substr(0, 40) + "' is not offered: this scanner has only Platen";
            return false;
        }
    }
    if (pugi::xml_node regions = child(root, "ScanRegions"))
        if (!readRegion(regions, offer, settings.region, reason)) return false;
    if (pugi::xml_node mode = child(root, "ColorMode"))
        if (!readColorMode(trimmed(mode.child_value()), offer, settings.mode, reason)) return false;
    // DocumentFormatExt is the newer element and wins over DocumentFormat.
    pugi::xml_node format = child(root, "DocumentFormatExt");
    // The older element is read only when the newer one is absent; a refused DocumentFormatExt
    // does not fall back to it.
    if (!format) format = child(root, "DocumentFormat");
    if (format && !readFormat(trimmed(format.child_value()), offer, settings.format, reason)) return false;
    if (pugi::xml_node intent = child(root, "Intent"))
        settings.intent = trimmed(intent.child_value()).substr(0, 40);

    // Both directions start from the present resolution, and one sent alone sets both: XResolution
    // 300 without YResolution gives 300 by 300. Only two sent values can differ and be refused.
    std::int64_t x = settings.resolution, y = settings.resolution;
    pugi::xml_node xNode = child(root, "XResolution"), yNode = child(root, "YResolution");
    if (xNode && !readInteger(xNode, "XResolution", 1, 65535, x, reason)) return false;
    if (yNode && !readInteger(yNode, "YResolution", 1, 65535, y, reason)) return false;
    if (xNode && !yNode) y = x;
    if (yNode && !xNode) x = y;
    if (x != y) {
        reason = "XResolution " + std::to_string(x) + " and YResolution " + std::to_string(y) +
                 " differ: this scanner scans both directions at one resolution";
        return false;
    }
    // This also tests a resolution the client left out, so the caller's default must itself be in
    // the offer.
    if (!offer.offersResolution(static_cast<unsigned>(x))) {
        reason = "resolution " + std::to_string(x) + " dpi is not offered (see ScannerCapabilities)";
        return false;
    }
    settings.resolution = static_cast<unsigned>(x);

    // Evaluation stops at the first setting refused, so the reason stays that one's.
    if (!readRange(child(root, "Brightness"), "Brightness", offer.brightness, settings.hasBrightness,
                   settings.brightness, reason) ||
        !readRange(child(root, "Contrast"), "Contrast", offer.contrast, settings.hasContrast,
                   settings.contrast, reason) ||
        !readRange(child(root, "Threshold"), "Threshold", offer.threshold, settings.hasThreshold,
                   settings.threshold, reason))
        return false;
    return true;
}

}  // namespace quillon::escl
