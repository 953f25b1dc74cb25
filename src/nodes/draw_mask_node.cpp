/*
 * Turns a hand-painted canvas into a mask of the world's size. compute uploads the canvas values
 * to a texture, enlarges them horizontally and then vertically with the context's upscale
 * programs, and blurs the result; without a usable canvas it clears the output to 0. hash builds
 * the node's key from the type and the parameters in sorted order, leaving out the brush settings
 * and ignoring curves, inputs and the point stream.
 */
#include "nodes/draw_mask_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compute/texture_pool.h"
#include "nodes/node_common.h"
#include "ui/model/paint_mask_data.h"

namespace orvane {

namespace {
// compute does not read these settings, so hash skips them and changing the brush leaves the key
// as it was. _paintVersion is not listed: a new value changes the key, which matters because hash
// does not see the canvas.
bool isBrushKey(const std::string& key) {
    return key == "_brushSize" || key == "_brushValue" || key == "_brushType";
}

// Returns pointers into the map instead of copying entries, so the map must outlive the result and
// stay unchanged meanwhile.
template <typename Map>
std::vector<const typename Map::value_type*> sortedByKey(const Map& map) {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& e : map) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}
}  // namespace

MaskDrawNode::~MaskDrawNode() = default;

std::vector<ParamDesc> MaskDrawNode::paramDescs() const {
    using mask::param;
    return {param("Blur Radius", ParamInt, 0, 0, 64, 1), param("Blur Iterations", ParamInt, 1, 1, 16, 1)};
}

ParamMap MaskDrawNode::defaultParams() const {
    return {{"Blur Radius", 0.0f}, {"Blur Iterations", 1.0f}, {"_brushSize", 4.0f},
            {"_brushValue", 0.5f}, {"_brushType", 0.0f},      {"_paintVersion", 0.0f}};
}

uint64_t MaskDrawNode::hash(const ParamMap& params, const StringParamMap& stringParams, const CurveMap&,
                            const InputHashMap&, uint64_t) const {
    // Key order rather than the maps' own: equal parameters must give equal
    // keys whatever order they were inserted in (a loaded preset, a copy).
    uint64_t h = fnv1aU64(kFnvOffsetBasis, static_cast<uint64_t>(static_cast<int64_t>(ActionMaskDraw)));
    for (const auto* e : sortedByKey(params)) {
        if (isBrushKey(e->first)) continue;
        h = fnv1a(h, e->first.data(), e->first.size());
        h = fnv1aFloat(h, e->second);
    }
    for (const auto* e : sortedByKey(stringParams)) {
        h = fnv1a(h, e->first.data(), e->first.size());
        h = fnv1a(h, e->second.data(), e->second.size());
    }
    return h;
}

unsigned createMaskUploadTexture(int width, int height) {
    // The same texture as the node code's R32F maker: one definition of it.
    return createR32FTexture(width, height);
}

unsigned MaskDrawNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    const PaintMaskData* canvas = inputs.paintMaskData;
    // A canvas without exactly width * height values would be read past its
    // end by the upload, so it counts as no canvas, like a missing one.
    if (W <= 0 || H <= 0 || !canvas || canvas->values.empty() || !canvas->isComplete()) {
        const float zero = 0.0f;
        // outputTex may hold older contents, so an empty mask has to be written out.
        clearTexture(outputTex, 0, GL_RED, GL_FLOAT, &zero);
        return outputTex;
    }
    const int cw = canvas->width, ch = canvas->height;

    unsigned painted = createMaskUploadTexture(cw, ch);
    glBindTexture(GL_TEXTURE_2D, painted);
    // Rows are packed floats, so their length is a multiple of 4 bytes and no padding is expected.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, cw, ch, GL_RED, GL_FLOAT, canvas->values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Full width but still the canvas height: a 256 x 128 canvas in a 1024 x 1024 world goes
    // through 1024 x 128, with scales 4 and 8.
    unsigned rows = createMaskUploadTexture(W, ch);

    glUseProgram(ctx.upscaleHProgram);
    glBindImageTexture(0, painted, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, rows, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(ctx.upscaleHScaleLoc, static_cast<float>(W) / static_cast<float>(cw));
    dispatchComputeGrid(W, ch);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    glUseProgram(ctx.upscaleVProgram);
    glBindImageTexture(0, rows, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    glBindImageTexture(1, outputTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    glUniform1f(ctx.upscaleVScaleLoc, static_cast<float>(H) / static_cast<float>(ch));
    dispatchComputeGrid(W, H);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    deleteTexture(painted);
    deleteTexture(rows);

    // Blurring after the enlargement makes the radius count world texels, not canvas cells.
    mask::blur(ctx, outputTex, inputs.params, "Blur Radius", "Blur Iterations");
    return outputTex;
}

}  // namespace orvane
