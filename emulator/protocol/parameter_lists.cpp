/*
 * Checks raw parameter bytes from the host and turns them into typed settings. Each decoder tests
 * the fields in turn, stops at the first bad one with a sense and a note, and writes `out` only
 * once all tests have passed, so a refusal leaves earlier settings alone. Windows and tone tables
 * take two steps: the length is judged first, and the side or shape it yields then tells the
 * decoder how many bytes to read. The decoders get no buffer size, so the caller must have matched
 * the length beforehand.
 */
#include "parameter_lists.h"

#include <cstdarg>

#include "trace.h"

namespace talvex {

namespace {

// Low byte first: 0x34 0x12 reads as 0x1234. Going byte by byte works at any alignment.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The default covers code 0; decodeExtendedSettings refuses codes other than 0, 1, 2 and 4 before
// it asks.
int sampleBitsOfCode(std::uint8_t code) {
    switch (code) {
        case 1:
            return 4;
        case 2:
            return 10;
        case 4:
            return 12;
        default:
            return 8;
    }
}

Sense decodeModePage(const std::uint8_t* p, const Optics& optics, ModePage& out, std::string* note) {
    ModePage m;
    m.code = p[0], m.percent = p[1], m.paramC = p[2], m.paramA = p[3], m.halftone = p[4], m.pageCode = p[5];
    // The levels do not lie together in the page: they are bytes 6, 7 and 10, with the height
    // limit between them in 8 and 9.
    m.levels = {p[6], p[10], p[7]};
    m.heightLimit = le16(p + 8);
    if (m.code != 0x8B && m.code != 0x9B) {
        explain(note, "page byte 0 is 0x%02x", m.code);
        return sense::kInvalidParameter;
    }
    if (m.percent < 1 || m.percent > 100) {
        explain(note, "resolution %u%% outside 1-100", m.percent);
        return sense::kInvalidParameter;
    }
    if (m.paramC < 1 || m.paramC > 240) {
        explain(note, "byte 2 is %u, outside 1-240", m.paramC);
        return sense::kInvalidParameter;
    }
    if (m.paramA < 1 || m.paramA > 14) {
        explain(note, "byte 3 is %u, outside 1-14", m.paramA);
        return sense::kInvalidParameter;
    }
    if (m.pageCode < 1 || m.pageCode > 5) {
        explain(note, "byte 5 is %u, outside 1-5", m.pageCode);
        return sense::kInvalidParameter;
    }
    // Equal levels are refused too, so the highlight is at least one above the shadow.
    if (m.levels.shadow >= m.levels.highlight) {
        explain(note, "shadow %u not below highlight %u", m.levels.shadow, m.levels.highlight);
        return sense::kInvalidParameter;
    }
    if (m.heightLimit == 0 || m.heightLimit > optics.bedLines) {
        explain(note, "height limit %u outside 1-%u", m.heightLimit, optics.bedLines);
        return sense::kInvalidParameter;
    }
    // The halftone number is only reported here; buildPass checks it when a built-in pattern is
    // really needed.
    explain(note, "%u dpi (%u%%), c %u, a %u, halftone %u, page %u, levels %u/%u/%u, height %u%s",
            m.percent * optics.baseResolution / 100, m.percent, m.paramC, m.paramA, m.halftone, m.pageCode,
            m.levels.shadow, m.levels.midpoint, m.levels.highlight, m.heightLimit,
            m.code == 0x9B ? ", custom pattern" : "");
    out = m;
    return sense::kNone;
}

Sense decodeExtendedSettings(const std::uint8_t* p, ExtendedSettings& out, std::string* note) {
    // The byte is two's complement: 0x9C is -100 and accepted, 0x9B is -101 and refused.
    const auto paramB = static_cast<std::int8_t>(p[1]);
    if (p[0] != 0) {
        explain(note, "byte 0 is 0x%02x", p[0]);
        return sense::kInvalidParameter;
    }
    if (paramB < -100 || paramB > 100) {
        explain(note, "byte 1 is %d, outside -100-100", paramB);
        return sense::kInvalidParameter;
    }
    if (p[2] != 0 && p[2] != 1 && p[2] != 2 && p[2] != 4) {
        explain(note, "sample width code %u", p[2]);
        return sense::kInvalidParameter;
    }
    if (p[3] > 1) {
        explain(note, "byte 3 is %u", p[3]);
        return sense::kInvalidParameter;
    }
    // Bytes 4 to 9 carry no setting and must be zero.
    for (std::uint32_t i = 4; i < kExtendedSettingsLength; ++i)
        if (p[i] != 0) {
            explain(note, "byte %u is 0x%02x", i, p[i]);
            return sense::kInvalidParameter;
        }
    out = {paramB, p[2], p[3]};
    explain(note, "b %d, %d-bit samples, flag %u", paramB, sampleBitsOfCode(p[2]), p[3]);
    return sense::kNone;
}

// A plain window takes 9 bytes; one with a pattern takes 11 plus side x side. The loop finds the
// largest side that fits and the last line demands an exact match: 75 bytes give side 8 (11 + 64),
// 76 give -1, and so do 10 and 11. Sides stop at 15 because decodeWindow expects the side in four
// bits.
int windowPatternSide(std::uint32_t length) {
    if (length == 9) return 0;
    int side = 0;
    while (side < 15 && 11u + (side + 1u) * (side + 1u) <= length) ++side;
    return side == 0 || 11u + side * side != length ? -1 : side;
}

// `side` must come from windowPatternSide for this very list, as it decides whether anything past
// byte 8 is read. Width and height are not held against the bed here; buildPass cuts them.
Sense decodeWindow(const std::uint8_t* p, int side, const Optics& o, Window& out, std::string* note) {
    Window w;
    w.mode = p[0];
    w.left = le16(p + 1), w.top = le16(p + 3), w.width = le16(p + 5), w.height = le16(p + 7);
    if (w.mode != 0x08 && w.mode != 0x09) {
        explain(note, "mode byte 0x%02x", w.mode);
        return sense::kInvalidParameter;
    }
    if (side != 0) {
        // Byte 10 holds the side twice, once in each half: side 8 needs 0x88.
        if (p[9] != 0x40 || p[10] != side * 16 + side) {
            explain(note, "pattern bytes 0x%02x 0x%02x", p[9], p[10]);
            return sense::kInvalidParameter;
        }
        w.patternSide = static_cast<std::uint8_t>(side);
        w.pattern.assign(p + 11, p + 11 + side * side);
    }
    // The start is well formed but lies off the bed, hence a different sense from a bad field.
    // buildPass relies on this test when it subtracts `left` from the bed's columns.
    if (w.left >= o.bedColumns || w.top >= o.bedLines) {
        explain(note, "window starts at %u,%u, off the bed of %u x %u", w.left, w.top, o.bedColumns,
                o.bedLines);
        return sense::kCannotDo;
    }
    // The test spares building the pattern text when nobody wants a note.
    if (note != nullptr)
        explain(note, "mode 0x%02x, left %u, top %u, %u x %u pixels%s", w.mode, w.left, w.top, w.width + 1u,
                w.height + 1u, side ? traceText(", %u x %u pattern", side, side).c_str() : "");
    out = std::move(w);
    return sense::kNone;
}

// Bit 0 selects two-byte entries, bits 6 and 7 the channel, and the bits between must be clear.
// Select 0x81 with 2048 bytes gives channel 2 and 1024 wide entries.
Sense toneTableShape(std::uint8_t select, std::uint32_t length, ToneTableShape& out, std::string* note) {
    if ((select & 0x3E) != 0) {
        explain(note, "channel select 0x%02x", select);
        return sense::kInvalidCommandField;
    }
    const bool wide = (select & 0x01) != 0;
    const std::uint32_t entrySize = wide ? 2 : 1, entries = length / entrySize;
    // The remainder needs its own test: 513 bytes of wide entries would otherwise divide down to
    // an acceptable 256.
    if (length % entrySize != 0 || (entries != 256 && entries != 1024 && entries != 4096)) {
        explain(note, "%u bytes of %u-byte entries", length, entrySize);
        return sense::kInvalidCommandField;
    }
    out = {static_cast<std::uint8_t>(select >> 6), wide, entries, length};
    explain(note, "channel select %u, %u entries of %u byte%s", select >> 6, entries, entrySize,
            wide ? "s" : "");
    return sense::kNone;
}

// Cannot fail, so the shape must come from an accepted toneTableShape and `data` must hold
// `shape.bytes` bytes. One-byte entries keep their values unscaled; `wide` tells the two kinds
// apart.
ToneTable decodeToneTable(const ToneTableShape& shape, const std::uint8_t* data) {
    ToneTable t;
    t.wide = shape.wide;
    t.entries.resize(shape.entries);
    for (std::uint32_t i = 0; i < shape.entries; ++i)
        t.entries[i] = shape.wide ? le16(data + 2 * i) : data[i];
    return t;
}

}  // namespace talvex
