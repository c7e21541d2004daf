// What lies on the bed, as the sensor sees it. A document renders one channel over a grid of
// sample cells; each sample is the area average of the document over its cell, 0 black to
// 1 white. Beyond the document lies the white lid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvex {

enum class Channel : std::uint8_t { luminance, red, green, blue };

// Cells of `pitchX` by `pitchY` inches from (left, top), in inches from the bed's corner.
struct SampleGrid {
    double left = 0, top = 0;
    double pitchX = 1, pitchY = 1;
    std::uint32_t columns = 0, lines = 0;
};

// Cells first .. end - 1 of a line.
struct CellRun {
    std::uint32_t first, end;
    friend bool operator==(const CellRun&, const CellRun&) = default;
};

// Renders the lines of one grid; keeps what the grid lets it precompute.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Makes `out`, which must still hold the previous call's samples, hold the grid.columns
    // samples of line `line`. Only the cells listed in `changed` (in order, apart, within the
    // grid) are written: those whose samples may differ from the previous line's; the first
    // call lists them all. Lines may come in any order; the samples depend only on the line.
    virtual void render(std::uint32_t line, float* out, std::vector<CellRun>& changed) = 0;
};

class Document {
public:
    virtual ~Document() = default;
    virtual std::unique_ptr<LineSource> open(Channel channel, const SampleGrid& grid) const = 0;
    virtual std::string describe() const = 0;
};

// Luminance weights of the three channels.
inline constexpr double kLumaRed = 0.299, kLumaGreen = 0.587, kLumaBlue = 0.114;

// An image laid on the bed with its top-left corner in the bed's corner.
struct Raster {
    std::uint32_t width = 0, height = 0;
    int channels = 1;                    // 1 grey, 3 red-green-blue
    std::vector<std::uint16_t> samples;  // row after row, 0 black to 65535 white
    double dpiX = 0, dpiY = 0;           // 0 when the file says nothing
};

std::shared_ptr<const Document> rasterDocument(Raster raster, std::string name);

}  // namespace talvex
