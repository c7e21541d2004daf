#include "document.h"

#include <algorithm>
#include <cmath>

namespace talvex {

namespace {

// One output cell's share of a run of source cells; what falls beyond the source is white.
struct Taps {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // An index rather than a pointer, because the weight vector may move its storage while later
    // cells append to it.
    std::uint32_t weightIndex = 0;
    // The share of the cell outside the source; together with the weights it adds up to 1, up to
    // rounding.
    float white = 0;
};

// Weights of source cells [start * dpi, (start + pitch) * dpi) for a source of `size` cells.
Taps makeTaps(double start, double pitch, double dpi, std::uint32_t size, std::vector<float>& weights) {
    Taps taps;
    // Example: start 0.01, pitch 0.01 and 250 dpi give the run 2.5 to 5.0, span 2.5. Cells 2, 3
    // and 4 overlap it by 0.5, 1 and 1, so their weights are 0.2, 0.4 and 0.4.
    const double u0 = start * dpi, u1 = (start + pitch) * dpi, span = u1 - u0;
    const double inside0 = std::clamp(u0, 0.0, static_cast<double>(size));
    const double inside1 = std::clamp(u1, 0.0, static_cast<double>(size));
    taps.weightIndex = static_cast<std::uint32_t>(weights.size());
    double covered = 0;
    // A cell wholly outside the source keeps count 0 and ends up with a white share of 1.
    if (inside1 > inside0) {
        const auto a = static_cast<std::uint32_t>(inside0);
        // Rounding up and stepping back one leaves out a cell that the run only touches: an end of
        // exactly 5.0 stops at cell 4. The condition above ensures that neither subtraction goes
        // below zero.
        const auto b = std::min(size - 1, static_cast<std::uint32_t>(std::ceil(inside1)) - 1);
        taps.first = a;
        for (std::uint32_t s = a; s <= b; ++s) {
            const double overlap = std::min<double>(s + 1, inside1) - std::max<double>(s, inside0);
            weights.push_back(static_cast<float>(std::max(0.0, overlap) / span));
            covered += std::max(0.0, overlap);
        }
        taps.count = b - a + 1;
    }
    taps.white = static_cast<float>((span - covered) / span);
    return taps;
}

class RasterSource : public LineSource {
public:
    RasterSource(const Raster& raster, Channel channel, const SampleGrid& grid)
        : raster_(raster), grid_(grid), channel_(channel) {
        columns_.reserve(grid.columns);
        for (std::uint32_t i = 0; i < grid.columns; ++i)
            columns_.push_back(makeTaps(grid.left + i * grid.pitchX, grid.pitchX, raster.dpiX, raster.width,
                                        columnWeights_));
        sourceRow_.resize(raster.width);
        for (auto& slot : cache_) slot.line.resize(grid.columns);
    }

    void render(std::uint32_t line, float* out, std::vector<CellRun>& changed) override {
        changed.assign(1, CellRun{0, grid_.columns});
        rowWeights_.clear();
        const Taps rows = makeTaps(grid_.top + line * grid_.pitchY, grid_.pitchY, raster_.dpiY,
                                   raster_.height, rowWeights_);
        std::fill(out, out + grid_.columns, rows.white);
        for (std::uint32_t k = 0; k < rows.count; ++k) {
            const float w = rowWeights_[k];
            if (w == 0) continue;
            const float* filtered = filteredRow(rows.first + k);
            for (std::uint32_t i = 0; i < grid_.columns; ++i) out[i] += w * filtered[i];
        }
    }

private:
    struct CachedRow {
        // Signed 64 bits, so that -1 marks an empty slot and cannot equal a 32-bit row number.
        std::int64_t row = -1;
        std::uint64_t used = 0;
        std::vector<float> line;
    };

    // Source row `row` in the channel, filtered across to the grid's columns.
    const float* filteredRow(std::uint32_t row) {
        // Finds the row or else the least recently used slot; empty slots have used 0 and so go
        // first. The returned pointer holds only until its slot is refilled, so render finishes
        // with one row before asking for the next.
        CachedRow* slot = &cache_[0];
        for (auto& c : cache_) {
            if (c.row == row) {
                c.used = ++clock_;
                return c.line.data();
            }
            if (c.used < slot->used) slot = &c;
        }
        slot->row = row;
        slot->used = ++clock_;
        convertRow(row);
        for (std::uint32_t i = 0; i < grid_.columns; ++i) {
            const Taps& t = columns_[i];
            float sum = t.white;
            const float* w = &columnWeights_[t.weightIndex];
            for (std::uint32_t k = 0; k < t.count; ++k) sum += w[k] * sourceRow_[t.first + k];
            slot->line[i] = sum;
        }
        return slot->line.data();
    }

    void convertRow(std::uint32_t row) {
        constexpr float kScale = 1.0f / 65535.0f;
        const std::uint16_t* s =
            &raster_.samples[static_cast<std::size_t>(row) * raster_.width * raster_.channels];
        if (raster_.channels == 1) {
            // A grey image gives the same values for whichever channel was asked.
            for (std::uint32_t x = 0; x < raster_.width; ++x) sourceRow_[x] = s[x] * kScale;
            return;
        }
        for (std::uint32_t x = 0; x < raster_.width; ++x, s += 3) {
            switch (channel_) {
                case Channel::red:
                    sourceRow_[x] = s[0] * kScale;
                    break;
                case Channel::green:
                    sourceRow_[x] = s[1] * kScale;
                    break;
                case Channel::blue:
                    sourceRow_[x] = s[2] * kScale;
                    break;
                case Channel::luminance:
                    // The three weights add up to 1, so full white in all channels stays 1.
                    sourceRow_[x] = static_cast<float>(
                        (kLumaRed * s[0] + kLumaGreen * s[1] + kLumaBlue * s[2]) / 65535.0);
                    break;
            }
        }
    }

    const Raster& raster_;
    SampleGrid grid_;
    Channel channel_;
    std::vector<Taps> columns_;
    std::vector<float> columnWeights_;
    std::vector<float> rowWeights_;
    std::vector<float> sourceRow_;
    CachedRow cache_[4];
    std::uint64_t clock_ = 0;
};

class RasterDocument : public Document {
public:
    RasterDocument(Raster raster, std::string name) : raster_(std::move(raster)), name_(std::move(name)) {}
    std::unique_ptr<LineSource> open(Channel channel, const SampleGrid& grid) const override {
        return std::make_unique<RasterSource>(raster_, channel, grid);
    }
    std::string describe() const override {
        return name_ + " (" + std::to_string(raster_.width) + " x " + std::to_string(raster_.height) +
               " at " + std::to_string(static_cast<int>(std::lround(raster_.dpiX))) + " dpi)";
    }

private:
    Raster raster_;
    std::string name_;
};

}  // namespace

std::shared_ptr<const Document> rasterDocument(Raster raster, std::string name) {
    // Written as a negated comparison so that not-a-number is replaced as well as zero and
    // negatives. The horizontal value is settled first because the vertical one may copy it.
    if (!(raster.dpiX > 0)) raster.dpiX = 300;
    if (!(raster.dpiY > 0)) raster.dpiY = raster.dpiX;
    return std::make_shared<RasterDocument>(std::move(raster), std::move(name));
}

}  // namespace talvex
