// The parameter lists the host sends (mode page, extended settings, window, tone table),
// decoded and checked by pure functions: bytes in, the decoded list or the sense to refuse
// it with out. `note`, when not null, receives the decoded fields or why they were refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "identity.h"
#include "page/pass.h"
#include "sense.h"

namespace talvex {

// What MODE SELECT set: the 11-byte page.
struct ModePage {
    std::uint8_t code = 0x8B;  // 0x9B: the window carries a custom pattern
    std::uint8_t percent = 100;
    std::uint8_t paramC = 7, paramA = 7;
    std::uint8_t halftone = 0;
    std::uint8_t pageCode = 1;
    Levels levels;
    std::uint16_t heightLimit = 0;
};
inline constexpr std::uint32_t kModePageLength = 11;

// What SET WINDOW set, in pixels at the base resolution.
struct Window {
    std::uint8_t mode = 0x08;  // 0x09: bi-level output is dithered with a pattern
    std::uint16_t left = 0, top = 0, width = 0, height = 0;  // width and height: last column and line
    std::uint8_t patternSide = 0;
    std::vector<std::uint8_t> pattern;
};

struct ExtendedSettings {
    std::int8_t paramB = 0;
    std::uint8_t sampleCode = 0;  // 0: 8 bits, 1: 4 bits, 2: 10 bits, 4: 12 bits
    std::uint8_t flag = 0;
};
inline constexpr std::uint32_t kExtendedSettingsLength = 10;

// Bits per sample of an extended settings' width code.
int sampleBitsOfCode(std::uint8_t code);

// Each returns sense::kNone when the list is accepted, else the sense to refuse it with.
Sense decodeModePage(const std::uint8_t* page, const Optics& optics, ModePage& out, std::string* note);
Sense decodeExtendedSettings(const std::uint8_t* list, ExtendedSettings& out, std::string* note);
// The pattern side a window list of `length` bytes carries (0 for none); -1 when no window
// has that length.
int windowPatternSide(std::uint32_t length);
Sense decodeWindow(const std::uint8_t* list, int patternSide, const Optics& optics, Window& out,
                   std::string* note);
// A tone table's entries from its channel select and length (command bytes) and its data.
struct ToneTableShape {
    std::uint8_t channel = 0;  // 0 monochrome, 1 to 3 the colour channels
    bool wide = false;
    std::uint32_t entries = 0;
    std::uint32_t bytes = 0;
};
Sense toneTableShape(std::uint8_t select, std::uint32_t length, ToneTableShape& out, std::string* note);
ToneTable decodeToneTable(const ToneTableShape& shape, const std::uint8_t* data);

}  // namespace talvex
