#pragma once
// The hand-painted canvas of one "Draw" node: a low-resolution grid of mask
// weights that the draw-mask editor paints and the node stretches to the
// world's size. One canvas cell covers 8 x 8 world cells; cell (c, r) covers
// world columns 8c ... 8c+7 and rows 8r ... 8r+7, row 0 being the world's
// first row. Pure CPU data, shared by the node instance and its editor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

struct PaintMaskData {
    // World cells per canvas cell along each axis.
    static constexpr int kCellSize = 8;

    int32_t width = 0;          // canvas columns
    int32_t height = 0;         // canvas rows
    std::vector<float> values;  // width * height weights in [0, 1], row-major, row 0 first

    // Whether the canvas has a positive size and exactly width * height values.
    bool isComplete() const;
};

// Canvas cells along a world axis of `worldCells` cells: max(1, worldCells / 8).
int32_t paintMaskSide(int worldCells);

// A new canvas of w x h zeros (sizes below 1 count as 1) holding the values
// of `old` (may be null) that lie within both sizes, at the same column and
// row. Values of an incomplete old canvas are copied only as far as they go.
std::shared_ptr<PaintMaskData> resizedPaintMask(const PaintMaskData* old, int32_t w, int32_t h);

}  // namespace orvane
