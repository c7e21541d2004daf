/*
 * Compresses bi-level rows with CCITT Group 4 (T.6) coding, where each row is described by how its
 * colour changes differ from those of the row above. addRow turns a row into a list of change
 * positions, compares it with reference_, and sends codes through put, which packs them into
 * bytes_ with the highest bit first. The row's list then becomes the reference for the next, so
 * rows must be added in order from the top, and finish comes once after the last.
 */
#include "writers/ccitt_g4.h"

#include <array>

namespace quillon::host {

namespace {

// The code sits in the low end of bits; length keeps the leading zeros that the number alone would
// lose.
struct Code {
    std::uint16_t bits;
    std::uint8_t length;
};

// "0111" becomes bits 7 with length 4, and "00110101" becomes bits 0x35 with length 8. The longest
// code in the tables has 13 digits, so 16 bits are enough.
constexpr Code code(const char* text) {
    Code c{0, 0};
    for (; *text != '\0'; ++text, ++c.length)
        c.bits = static_cast<std::uint16_t>(c.bits << 1 | (*text - '0'));
    return c;
}

// T.4's terminating codes (runs 0 to 63), then its make-up codes (64 to 1728 by 64).
constexpr const char* kWhite[] = {
    "00110101",  "000111",    "0111",      "1000",      "1011",      "1100",      "1110",      "1111",
    "10011",     "10100",     "00111",     "01000",     "001000",    "000011",    "110100",    "110101",
    "101010",    "101011",    "0100111",   "0001100",   "0001000",   "0010111",   "0000011",   "0000100",
    "0101000",   "0101011",   "0010011",   "0100100",   "0011000",   "00000010",  "00000011",  "00011010",
    "00011011",  "00010010",  "00010011",  "00010100",  "00010101",  "00010110",  "00010111",  "00101000",
    "00101001",  "00101010",  "00101011",  "00101100",  "00101101",  "00000100",  "00000101",  "00001010",
    "00001011",  "01010010",  "01010011",  "01010100",  "01010101",  "00100100",  "00100101",  "01011000",
    "01011001",  "01011010",  "01011011",  "01001010",  "01001011",  "00110010",  "00110011",  "00110100",
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",  "01100101",
    "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011", "011010100", "011010101",
    "011010110", "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001",
    "010011010", "011000",    "010011011"};

// Laid out like kWhite: index 0 to 63 is the run itself, and index 63 + n is the make-up code for
// n * 64 pixels.
constexpr const char* kBlack[] = {"0000110111",
                                  "010",
                                  "11",
                                  "10",
                                  "011",
                                  "0011",
                                  "0010",
                                  "00011",
                                  "000101",
                                  "000100",
                                  "0000100",
                                  "0000101",
                                  "0000111",
                                  "00000100",
                                  "00000111",
                                  "000011000",
                                  "0000010111",
                                  "0000011000",
                                  "0000001000",
                                  "00001100111",
                                  "00001101000",
                                  "00001101100",
                                  "00000110111",
                                  "00000101000",
                                  "00000010111",
                                  "00000011000",
                                  "000011001010",
                                  "000011001011",
                                  "000011001100",
                                  "000011001101",
                                  "000001101000",
                                  "000001101001",
                                  "000001101010",
                                  "000001101011",
                                  "000011010010",
                                  "000011010011",
                                  "000011010100",
                                  "000011010101",
                                  "000011010110",
                                  "000011010111",
                                  "000001101100",
                                  "000001101101",
                                  "000011011010",
                                  "000011011011",
                                  "000001010100",
                                  "000001010101",
                                  "000001010110",
                                  "000001010111",
                                  "000001100100",
                                  "000001100101",
                                  "000001010010",
                                  "000001010011",
                                  "000000100100",
                                  "000000110111",
                                  "000000111000",
                                  "000000100111",
                                  "000000101000",
                                  "000001011000",
                                  "000001011001",
                                  "000000101011",
                                  "000000101100",
                                  "000001011010",
                                  "000001100110",
                                  "000001100111",
                                  "0000001111",
                                  "000011001000",
                                  "000011001001",
                                  "000001011011",
                                  "000000110011",
                                  "000000110100",
                                  "000000110101",
                                  "0000001101100",
                                  "0000001101101",
                                  "0000001001010",
                                  "0000001001011",
                                  "0000001001100",
                                  "0000001001101",
                                  "0000001110010",
                                  "0000001110011",
                                  "0000001110100",
                                  "0000001110101",
                                  "0000001110110",
                                  "0000001110111",
                                  "0000001010010",
                                  "0000001010011",
                                  "0000001010100",
                                  "0000001010101",
                                  "0000001011010",
                                  "0000001011011",
                                  "0000001100100",
                                  "0000001100101"};

// Make-up codes both colours share: 1792 to 2560 by 64.
constexpr const char* kLongMakeUp[] = {"00000001000",  "00000001100",  "00000001101",  "000000010010",
                                       "000000010011", "000000010100", "000000010101", "000000010110",
                                       "000000010111", "000000011100", "000000011101", "000000011110",
                                       "000000011111"};

// putRun finds codes by position alone, so a dropped or doubled entry would shift every code after
// it. This stops the build instead.
static_assert(std::size(kWhite) == 64 + 27 && std::size(kBlack) == 64 + 27 && std::size(kLongMakeUp) == 13);

// Converts a table of digit strings while compiling, so encoding does no text parsing.
template <std::size_t N>
constexpr std::array<Code, N> codes(const char* const (&texts)[N]) {
    std::array<Code, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = code(texts[i]);
    return out;
}

constexpr auto kWhiteCodes = codes(kWhite);
constexpr auto kBlackCodes = codes(kBlack);
constexpr auto kLongCodes = codes(kLongMakeUp);

// kPass and kHorizontal open their modes in addRow; kEol is used only in finish.
constexpr Code kPass = code("0001"), kHorizontal = code("001"), kEol = code("000000000001");
// Vertical modes by a1 - b1, from -3 to 3.
constexpr Code kVertical[7] = {code("0000010"), code("000010"), code("010"),    code("1"),
                               code("011"),     code("000011"), code("0000011")};

// Where the colour changes along a row, white before the first pixel; then width three times,
// so that a search past the last change finds the row's end.
void changes(const std::uint8_t* row, std::uint32_t width, std::vector<std::uint32_t>& out) {
    // A set bit is black and the highest bit of a byte is the leftmost pixel. Width 10 with bytes
    // 0x0F 0xC0 is black from pixel 4 on and gives 4, 10, 10, 10.
    out.clear();
    bool black = false;
    for (std::uint32_t x = 0; x < width;) {
        const std::uint8_t byte = row[x / 8];
        // Skips eight pixels at once when they all continue the current colour. The byte must lie
        // wholly inside the width, so padding bits after the last pixel are never taken for
        // pixels.
        if (x % 8 == 0 && x + 8 <= width && byte == (black ? 0xFF : 0x00)) {
            x += 8;
            continue;
        }
        const bool pixel = (byte >> (7 - x % 8) & 1) != 0;
        if (pixel != black) {
            out.push_back(x);
            black = pixel;
        }
        ++x;
    }
    // Three are needed because addRow's search can stop at the first of them, step one further to
    // match the colour for b1, and read one more for b2.
    out.insert(out.end(), 3, width);
}

}  // namespace

// The first row is compared with an imaginary all-white row, whose change list holds nothing but
// the three end marks.
G4Encoder::G4Encoder(std::uint32_t width) : width_(width) { reference_.assign(3, width); }

// The code must fit in length bits, or it would spoil the bits already waiting. At most 7 bits
// wait between calls, so with a 13-bit code no more than 20 are in use.
void G4Encoder::put(std::uint32_t code, unsigned length) {
    bits_ = bits_ << length | code;
    count_ += length;
    while (count_ >= 8) {
        count_ -= 8;
        bytes_.push_back(static_cast<std::uint8_t>(bits_ >> count_));
    }
    // Drops the bits already written out, leaving just the count_ that still wait.
    bits_ &= (1u << count_) - 1;
}

void G4Encoder::putRun(std::uint32_t run, bool black) {
    const auto& table = black ? kBlackCodes : kWhiteCodes;
    // Takes off 2560 at a time until what is left needs at most one more make-up code. A run of
    // 2700 sends 2560 here, then 128 below, then the terminating code for 12.
    for (; run >= 2624; run -= 2560) put(kLongCodes[12].bits, kLongCodes[12].length);
    if (run >= 64) {
        const std::uint32_t makeUp = run / 64;  // 1 to 40
        // Up to 27 * 64 = 1728 the make-up code depends on the colour; from 28, which is 1792, the
        // shared table takes over at its index 0.
        const Code c = makeUp <= 27 ? table[63 + makeUp] : kLongCodes[makeUp - 28];
        put(c.bits, c.length);
        run -= makeUp * 64;
    }
    // Sent even when nothing is left, because a make-up code does not end a run: 64 pixels are the
    // code for 64 followed by the code for 0.
    put(table[run].bits, table[run].length);
}

// Reads the row's pixels only during the call; what carries over to the next row is the change
// list. A row identical to the one above costs a single 1 bit per change, and a blank row under a
// blank one costs one bit in all.
void G4Encoder::addRow(const std::uint8_t* row) {
    changes(row, width_, coding_);
    // a0 starts before the row (-1 as T.6 has it), on white; changes alternate, the even ones
    // to black. ia and ib index the first change after a0 on each line.
    std::int64_t a0 = -1;
    bool black = false;
    std::size_t ia = 0, ib = 0;
    // Each mode moves a0 strictly to the right, so the loop ends and ia and ib never have to step
    // back. Inside the loop a0 is below the width, which is why both searches stop at the first
    // end mark at the latest.
    while (a0 < static_cast<std::int64_t>(width_)) {
        while (static_cast<std::int64_t>(coding_[ia]) <= a0) ++ia;
        while (static_cast<std::int64_t>(reference_[ib]) <= a0) ++ib;
        // b1: the first change after a0 to the other colour, b2 the one after it.
        const std::size_t jb = ib + ((ib % 2 == 0) == black ? 1 : 0);
        const std::uint32_t a1 = coding_[ia], b1 = reference_[jb], b2 = reference_[jb + 1];
        // Pass mode: a whole run in the row above ends before this row changes colour. a0 moves
        // below its end and the colour stays as it was.
        if (b2 < a1) {
            put(kPass.bits, kPass.length);
            a0 = b2;
        } else if (const std::int64_t d = static_cast<std::int64_t>(a1) - b1; d >= -3 && d <= 3) {
            // With a1 at 4 and b1 at 5, d is -1 and picks index 2, "010". The subtraction is done
            // in signed 64 bits so that a change left of b1 comes out negative.
            put(kVertical[d + 3].bits, kVertical[d + 3].length);
            a0 = a1;
            black = !black;
        } else {
            // Horizontal mode sends two runs outright and keeps the colour, as two changes cancel
            // out. For changes 4, 10, 10, 10 under a blank row of width 10, it sends 001, then
            // white 4 as 1011, then black 6 as 0010.
            const std::uint32_t a2 = coding_[ia + 1];
            put(kHorizontal.bits, kHorizontal.length);
            // At the row's start a0 is -1 but the run counts from pixel 0, so a row that begins
            // black sends a white run of 0 here.
            putRun(a1 - static_cast<std::uint32_t>(a0 < 0 ? 0 : a0), black);
            putRun(a2 - a1, !black);
            a0 = a2;
        }
    }
    // The old reference list becomes the next call's work space, which changes() clears before
    // filling.
    reference_.swap(coding_);
}

void G4Encoder::finish() {
    // Two end-of-line codes in a row mark the end of the Group 4 data.
    put(kEol.bits, kEol.length);
    put(kEol.bits, kEol.length);
    // Fills the last byte with zero bits: with 3 bits waiting, 5 zeros complete it and put writes
    // it out. Nothing is added when the data already ends on a byte boundary.
    if (count_ != 0) put(0, 8 - count_);
}

}  // namespace quillon::host
