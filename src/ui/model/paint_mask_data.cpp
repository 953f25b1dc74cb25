/*
 * Sizes the mask canvas and carries painted values over to a canvas of another size. The old
 * canvas is only read; the result is a separate object.
 */
#include "ui/model/paint_mask_data.h"

#include <algorithm>

namespace orvane {

bool PaintMaskData::isComplete() const {
    return width > 0 && height > 0 &&
           values.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
}

// 1000 world cells give 125 canvas cells; 4 would give 0 and are raised to 1.
int32_t paintMaskSide(int worldCells) { return std::max(1, worldCells / PaintMaskData::kCellSize); }

std::shared_ptr<PaintMaskData> resizedPaintMask(const PaintMaskData* old, int32_t w, int32_t h) {
    auto canvas = std::make_shared<PaintMaskData>();
    canvas->width = std::max<int32_t>(1, w);
    canvas->height = std::max<int32_t>(1, h);
    canvas->values.assign(static_cast<size_t>(canvas->width) * static_cast<size_t>(canvas->height), 0.0f);
    if (!old || old->width <= 0 || old->height <= 0 || old->values.empty()) return canvas;
    const int32_t rows = std::min(old->height, canvas->height);
    const int32_t cols = std::min(old->width, canvas->width);
    for (int32_t r = 0; r < rows; ++r) {
        const size_t from = static_cast<size_t>(r) * static_cast<size_t>(old->width);
        // This check also keeps the subtraction below from wrapping. With an old width of 4 and 6
        // values, row 1 starts at 4 and copies at most 2, and row 2 starts at 8 and ends the loop.
        if (from >= old->values.size()) break;
        const size_t n = std::min(static_cast<size_t>(cols), old->values.size() - from);
        std::copy_n(old->values.begin() + static_cast<std::ptrdiff_t>(from), n,
                    canvas->values.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * canvas->width));
    }
    return canvas;
}

}  // namespace orvane
