// Small parsing helpers shared by the settings and fault readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvex {

std::string_view trim(std::string_view text);
std::string lower(std::string_view text);
// Decimal, or hexadecimal with 0x; at most `max`.
bool parseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& value);
// Two hex digits, with or without 0x.
bool parseHexByte(std::string_view text, std::uint8_t& value);
// A positive decimal number such as 300 or 299.5.
bool parsePositiveNumber(std::string_view text, double& value);
// Settings text as a message quotes it: at most its first 60 bytes, those that are no
// printable text as \xNN, then "... (N bytes)", so a huge or binary text is never echoed whole.
std::string excerpt(std::string_view text);

}  // namespace talvex
