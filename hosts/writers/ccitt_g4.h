// CCITT Group 4 (ITU-T T.6) coding of bi-level rows, as TIFF's compression 4 holds it: each row
// coded against the one above (an imaginary white row above the first) in pass, vertical and
// horizontal modes, the runs of the horizontal mode in T.4's white and black codes, most
// significant bit first, ended by EOFB. Written by hand: no library that does it is packaged
// for the Windows build (docs/decisions.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::host {

class G4Encoder {
public:
    explicit G4Encoder(std::uint32_t width);

    // One row, packed eight pixels to a byte, the first in the top bit, 1 = black.
    void addRow(const std::uint8_t* row);
    // EOFB and the padding to a whole byte; then bytes() holds the rest of the stream.
    void finish();

    // The coded bytes not yet taken; take() empties it.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void take() { bytes_.clear(); }

private:
    void put(std::uint32_t code, unsigned length);
    void putRun(std::uint32_t run, bool black);

    std::uint32_t width_;
    // Where the colour changes along the row above and this one, ending in sentinels at width.
    std::vector<std::uint32_t> reference_, coding_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t bits_ = 0;  // pending bits, the first in the top of the low `count_`
    unsigned count_ = 0;
};

}  // namespace quillon::host
