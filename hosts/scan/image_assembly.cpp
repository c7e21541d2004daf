#include "scan/image_assembly.h"

#include <cstdint>
#include <cstring>
#include <exception>

#include "samples/sample_loops.h"

namespace quillon::host {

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
    outOfMemory_ = false;
    sampleBytes_ = 1;
    samplesAcross_ = 0;
    passes_ = plan.colour() ? 3 : 1;
    info_ = ImageInfo{};
    info_.height = lineCount;
    info_.channels = plan.colour() ? 3 : 1;
    info_.planar = plan.colour() && streamPlanes_;
    info_.bitDepth = static_cast<int>(plan.fileDepth);
    info_.dpiX = info_.dpiY = plan.resolution;
    if (plan.fileDepth == 16) {
        info_.significantBits = scale_ ? static_cast<int>(scannerBits_) : 0;
        info_.maxValue = scale_ ? 0 : (1u << scannerBits_) - 1;
    }
    if (plan.bilevel()) {
        driverLineBytes_ = lineWidth;
        const std::uint32_t bits = 8u * lineWidth;
        info_.width = pixelsAcross + 8 > bits && pixelsAcross <= bits ? pixelsAcross : bits;
    } else {
        sampleBytes_ = plan.scannerBits > 8 ? 2 : 1;
        driverLineBytes_ = static_cast<std::size_t>(lineWidth) * sampleBytes_;
        samplesAcross_ = lineWidth;
        info_.width = lineWidth;
    }
    scaleLines_ = scale_ && sampleBytes_ == 2 && scannerBits_ > 0 && scannerBits_ < 16;
    if (info_.width == 0 || info_.height == 0) {
        error =
            "the scan has no pixels (" + std::to_string(lineWidth) + " x " + std::to_string(lineCount) + ")";
        return false;
    }
    // Channels 1 and 2 of a colour scan wait in memory for channel 3; the product is formed
    // in 64 bits, since in a 32-bit process it can pass what a size holds. The planes are
    // left unfilled: every byte is written by its line before it is read.
    std::uint64_t plane = static_cast<std::uint64_t>(samplesAcross_) * (info_.bitDepth / 8) * lineCount;
    bool held = true;
    planes_[0].release();
    planes_[1].release();
    try {
        row_.assign(rowBytes(info_), 0);
        channel_.assign(samplesAcross_ * (info_.bitDepth / 8), 0);
    } catch (const std::exception&) {
        held = false;
    }
    if (held && passes_ == 3 && !info_.planar) {
        held = plane <= PTRDIFF_MAX / 2;
        for (auto& p : planes_) held = held && p.allocate(static_cast<std::size_t>(plane));
    }
    if (!held) {
        outOfMemory_ = true;
        planes_[0].release();
        planes_[1].release();
        error = "not enough memory for a " + std::to_string(info_.width) + " x " + std::to_string(lineCount) +
                " image: scan a smaller area or at a lower resolution";
        return false;
    }
    linesIn_[0] = linesIn_[1] = linesIn_[2] = 0;
    return true;
}

void ImageAssembler::release() {
    planes_[0].release();
    planes_[1].release();
    row_ = {};
    channel_ = {};
}

// Unscaled samples are the driver's own bytes (16-bit ones little-endian, as the writers take
// them); scaled ones are widened to 16 bits.
const std::uint8_t* ImageAssembler::convertSamples(const std::uint8_t* line, std::uint8_t* out) const {
    if (!scaleLines_) return line;
    sampleLoops().scale16(out, line, samplesAcross_, scannerBits_);
    return out;
}

std::uint8_t* ImageAssembler::linesInPlace(int pass, std::uint32_t lines) {
    if (passes_ != 3 || info_.planar || info_.bitDepth == 1 || pass < 0 || pass >= 2) return nullptr;
    // The driver's lines are the plane's when their samples take as many bytes.
    if (driverLineBytes_ != channel_.size() || lines > info_.height - linesIn_[pass]) return nullptr;
    const std::size_t from = static_cast<std::size_t>(linesIn_[pass]) * channel_.size();
    return planes_[pass].writable(from + lines * channel_.size()) + from;
}

bool ImageAssembler::addLinesInPlace(int pass, std::uint32_t lines) {
    std::uint8_t* at = linesInPlace(pass, lines);
    if (at == nullptr) return false;
    if (scaleLines_)  // in place: each sample is read before its own bytes are written
        for (std::uint32_t i = 0; i < lines; ++i, at += channel_.size())
            sampleLoops().scale16(at, at, samplesAcross_, scannerBits_);
    linesIn_[pass] += lines;
    return true;
}

const std::uint8_t* ImageAssembler::rowOf(int pass, const std::uint8_t* line, std::uint8_t* slot) {
    std::uint32_t y = linesIn_[pass]++;
    if (info_.bitDepth == 1) {
        std::memcpy(row_.data(), line, row_.size());
        std::uint32_t tail = info_.width % 8;
        if (tail != 0) row_.back() &= static_cast<std::uint8_t>(0xFF00u >> tail);
        return row_.data();
    }
    if (passes_ == 1 || info_.planar) return convertSamples(line, slot != nullptr ? slot : row_.data());
    std::size_t channelBytes = channel_.size();
    if (pass < 2) {
        std::uint8_t* at = planes_[pass].writable((y + std::size_t{1}) * channelBytes) + y * channelBytes;
        const std::uint8_t* samples = convertSamples(line, at);
        if (samples != at) std::memcpy(at, samples, channelBytes);
        return nullptr;
    }
    // The third channel completes row y: interleave the three channels' samples.
    const std::uint8_t* blue = convertSamples(line, channel_.data());
    const std::uint8_t* red = planes_[0].data() + static_cast<std::size_t>(y) * channelBytes;
    const std::uint8_t* green = planes_[1].data() + static_cast<std::size_t>(y) * channelBytes;
    const SampleLoops& loops = sampleLoops();
    std::uint8_t* row = slot != nullptr ? slot : row_.data();
    (info_.bitDepth == 16 ? loops.interleave16 : loops.interleave8)(row, red, green, blue, samplesAcross_);
    // Rows come in order: what lies above this one is done with.
    const std::size_t done = static_cast<std::size_t>(y + 1) * channelBytes;
    planes_[0].consumed(done);
    planes_[1].consumed(done);
    return row;
}

}  // namespace quillon::host
