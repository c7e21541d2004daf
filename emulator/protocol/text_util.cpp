/*
 * Turns pieces of settings text into trimmed, lower-cased or numeric values, and quotes such text
 * back for messages. The unsigned and hex-byte parsers share one digit loop, while the parser for
 * fractions relies on strtod. Each number parser returns false on malformed or out-of-range text
 * and then leaves the caller's value as it was.
 */
#include "text_util.h"

#include <cctype>
#include <cstdlib>

namespace talvex {

std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

namespace {
int digitValue(char ch, unsigned base) {
    int v = -1;
    if (ch >= '0' && ch <= '9')
        v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
        v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
        v = ch - 'A' + 10;
    return (v >= 0 && static_cast<unsigned>(v) < base) ? v : -1;
}
// Wants 1 to 20 digits, with no sign or blank; value is written only when all of them pass.
bool parseDigits(std::string_view text, unsigned base, std::uint64_t max, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t v = 0;
    for (char ch : text) {
        int d = digitValue(ch, base);
        if (d < 0) return false;
        v = v * base + static_cast<unsigned>(d);
        // Checked after every digit, so v is at most max before the next multiplication: with max
        // 255, "256" goes 2, 25, 256 and is refused.
        if (v > max) return false;
    }
    value = v;
    return true;
}
}  // namespace

bool parseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return parseDigits(text.substr(2), 16, max, value);
    return parseDigits(text, 10, max, value);
}

bool parseHexByte(std::string_view text, std::uint8_t& value) {
    // A prefix is dropped only when something follows it, so a bare 0x stays and fails on its x. A
    // single digit passes: 7 gives 0x07.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::uint64_t v = 0;
    if (text.size() > 2 || !parseDigits(text, 16, 0xFF, v)) return false;
    value = static_cast<std::uint8_t>(v);
    return true;
}

bool parsePositiveNumber(std::string_view text, double& value) {
    std::string copy(text);
    // A leading digit is demanded because strtod by itself would also take blanks, a sign, inf or
    // nan.
    if (copy.empty() || !(std::isdigit(static_cast<unsigned char>(copy[0])))) return false;
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    if (end == nullptr || *end != '\0' || !(v > 0) || v > 1e6) return false;
    value = v;
    return true;
}

std::string excerpt(std::string_view text) {
    constexpr std::size_t kShown = 60;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x20 && ch < 0x7F) {
            shown += static_cast<char>(ch);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[ch >> 4];
            shown += kHex[ch & 15];
        }
    }
    if (text.size() > kShown) shown += "... (" + std::to_string(text.size()) + " bytes)";
    return shown;
}

}  // namespace talvex
