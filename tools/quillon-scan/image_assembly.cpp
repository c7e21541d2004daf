/*
 * Converts the driver's lines into finished rows and hands them to an ImageWriter. begin() must
 * succeed first: it fixes the geometry and allocates the buffers that addLine() then uses. Gray
 * and bi-level lines become rows at once. Colour arrives as three full passes, so the first two
 * are kept in planes_ and rows are written only during the third. linesIn_ counts the lines of
 * each pass and so gives the row a line belongs to.
 */
#include "image_assembly.h"

#include <cstring>
#include <exception>
#include <new>

namespace quillon::tool {

// Fills the low bits by repeating the sample's own top bits, so that zero stays 0 and full scale
// reaches 0xFFFF. With 12 bits, 0xABC is shifted to 0xABC0 and gains 0xA, giving 0xABCA; a plain
// shift would stop at 0xFFF0 for white.
std::uint16_t scaleTo16(std::uint16_t sample, unsigned bits) {
    if (bits >= 16 || bits == 0) return sample;
    std::uint32_t v = sample & ((1u << bits) - 1);
    std::uint32_t scaled = v << (16 - bits);
    for (unsigned shift = bits; shift < 16; shift += bits) scaled |= v << (16 - bits) >> shift;
    return static_cast<std::uint16_t>(scaled);
}

bool ImageAssembler::begin(const ScanPlan& plan, std::uint16_t lineWidth, std::uint16_t lineCount,
                           std::uint32_t pixelsAcross, std::string& error) {
    scannerBits_ = plan.scannerBits;
    scale_ = plan.scaleSamples;
    passes_ = plan.colour() ? 3 : 1;
    info_ = ImageInfo{};
    info_.height = lineCount;
    info_.channels = plan.colour() ? 3 : 1;
    info_.bitDepth = static_cast<int>(plan.fileDepth);
    info_.dpi = plan.resolution;
    if (plan.fileDepth == 16) {
        // Just one of the two fields describes the samples: 10 scanner bits give significantBits
        // 10 when scaled, or maxValue 1023 when stored as they are.
        info_.significantBits = scale_ ? static_cast<int>(scannerBits_) : 0;
        info_.maxValue = scale_ ? 0 : (1u << scannerBits_) - 1;
    }
    if (plan.bilevel()) {
        driverLineBytes_ = lineWidth;
        // A line of 319 bytes holds 2552 pixels. An expected width of 2550 fits and is used, which
        // drops the padding; 0 or a width beyond the line falls back to the full 2552.
        info_.width = pixelsAcross != 0 && pixelsAcross <= 8u * lineWidth ? pixelsAcross : 8u * lineWidth;
    } else {
        sampleBytes_ = plan.scannerBits > 8 ? 2 : 1;
        driverLineBytes_ = static_cast<std::size_t>(lineWidth) * sampleBytes_;
        samplesAcross_ = lineWidth;
        info_.width = lineWidth;
    }
    if (info_.width == 0 || info_.height == 0) {
        error =
            "the scan has no pixels (" + std::to_string(lineWidth) + " x " + std::to_string(lineCount) + ")";
        return false;
    }
    // Channels 1 and 2 of a colour scan wait in memory for channel 3; the product is formed
    // in 64 bits, since in a 32-bit process it can pass what a size holds.
    std::uint64_t plane = static_cast<std::uint64_t>(samplesAcross_) * (info_.bitDepth / 8) * lineCount;
    try {
        if (passes_ == 3 && plane > planes_[0].max_size() / 2) throw std::bad_alloc();
        row_.assign(rowBytes(info_), 0);
        // For bi-level images bitDepth / 8 is 0, so this buffer stays empty and only row_ is used.
        channel_.assign(samplesAcross_ * (info_.bitDepth / 8), 0);
        if (passes_ == 3) {
            planes_[0].assign(static_cast<std::size_t>(plane), 0);
            planes_[1].assign(static_cast<std::size_t>(plane), 0);
        }
    } catch (const std::exception&) {
        error = "not enough memory for a " + std::to_string(info_.width) + " x " + std::to_string(lineCount) +
                " image: scan a smaller area or at a lower resolution";
        return false;
    }
    linesIn_[0] = linesIn_[1] = linesIn_[2] = 0;
    return true;
}

void ImageAssembler::convertSamples(const std::uint8_t* line, std::uint8_t* out) const {
    if (sampleBytes_ == 1) {
        std::memcpy(out, line, samplesAcross_);
        return;
    }
    for (std::size_t i = 0; i < samplesAcross_; ++i) {
        // Joined low byte first and written back the same way, so the result does not depend on
        // the host's byte order.
        std::uint16_t v = static_cast<std::uint16_t>(line[2 * i] | line[2 * i + 1] << 8);
        if (scale_) v = scaleTo16(v, scannerBits_);
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

bool ImageAssembler::addLine(int pass, const std::uint8_t* line, ImageWriter& writer) {
    // Refuses an unknown pass or a line beyond the image's height, which would otherwise index
    // past the planes.
    if (pass < 0 || pass >= passes_ || linesIn_[pass] >= info_.height) return false;
    std::uint32_t y = linesIn_[pass]++;
    if (info_.bitDepth == 1) {
        std::memcpy(row_.data(), line, row_.size());
        std::uint32_t tail = info_.width % 8;
        // Clears the padding bits after the last pixel. For width 2550 the tail is 6, and 0xFF00
        // >> 6 cut to a byte is 0xFC, which keeps the six top bits.
        if (tail != 0) row_.back() &= static_cast<std::uint8_t>(0xFF00u >> tail);
        return writer.writeRow(row_.data());
    }
    if (passes_ == 1) {
        convertSamples(line, row_.data());
        return writer.writeRow(row_.data());
    }
    std::size_t channelBytes = channel_.size();
    if (pass < 2) {
        convertSamples(line, planes_[pass].data() + y * channelBytes);
        return true;
    }
    // The third channel completes row y: interleave the three channels' samples.
    convertSamples(line, channel_.data());
    // Row y of both stored planes must already be filled, so the passes have to come in order; a
    // plane's unfilled rows would read as zeros.
    const std::uint8_t* sources[3] = {planes_[0].data() + y * channelBytes,
                                      planes_[1].data() + y * channelBytes, channel_.data()};
    std::size_t bytes = static_cast<std::size_t>(info_.bitDepth / 8);
    std::uint8_t* out = row_.data();
    for (std::size_t i = 0; i < samplesAcross_; ++i)
        for (int c = 0; c < 3; ++c)
            for (std::size_t b = 0; b < bytes; ++b) *out++ = sources[c][i * bytes + b];
    return writer.writeRow(row_.data());
}

}  // namespace quillon::tool
