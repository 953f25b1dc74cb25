/*
 * Fills the graph's first height texture from one of two sources: the world heights held by the
 * context, or the node's image multiplied by a scale. compute picks the source and falls back to a
 * flat zero texture when the data is missing or too short for its size. execute runs compute and
 * then attaches the terrain and frost maps to the result, each chosen on its own. The height data
 * is only borrowed, so scaling works on a copy.
 */
#include "nodes/input_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "compute/texture_pool.h"
#include "nodes/heightmap_data.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

constexpr int kStripRows = 1024;

// "Source" truncated toward zero is 0 (the WorldPainter map); an absent or
// NaN value counts as 0 too.
bool sourceIsWorld(const ParamMap* params) {
    // Tested as a range instead of cast to int, because casting NaN or a huge float is undefined.
    // Both -0.7 and 0.9 truncate to 0 and count as the world; 1.0 does not.
    const float v = getFloatParam(params, "Source", 0.0f);
    return std::isnan(v) || (v > -1.0f && v < 1.0f);
}

void clearToZero(unsigned tex) {
    const float zero = 0.0f;
    clearTexture(tex, 0, GL_RED, GL_FLOAT, &zero);
}

}  // namespace

InputNode::~InputNode() = default;

std::vector<PinDesc> InputNode::pins() const { return {{PinOutput, PinHeight, "Terrain"}}; }

std::vector<ParamDesc> InputNode::paramDescs() const {
    auto desc = [](const char* key, int kind, float def, float lo, float hi, float step) {
        ParamDesc d;
        d.key = key;
        d.label = key;
        d.kind = kind;
        d.defaultValue = def;
        d.minValue = lo;
        d.maxValue = hi;
        d.step = step;
        return d;
    };
    ParamDesc source = desc("Source", ParamChoice, 0, 0, 1, 1);
    source.options = {"WorldPainter", "Heightmap"};
    ParamDesc file = desc("File", ParamFile, 0, 0, 0, 0);
    file.fileFilter = "png";
    return {source, file, desc("Size X", ParamInt, 1024, 64, 8192, 64),
            desc("Size Z", ParamInt, 1024, 64, 8192, 64),
            desc("Height Scale", ParamFloat, 1, 0.01f, 2048, 0.1f)};
}

ParamMap InputNode::defaultParams() const {
    return {{"Source", 0.0f}, {"Size X", 1024.0f}, {"Size Z", 1024.0f}, {"Height Scale", 1.0f}};
}

std::vector<std::string> InputNode::hiddenParams(const ParamMap& params) const {
    if (sourceIsWorld(&params)) return {"File", "Size X", "Size Z", "Height Scale"};
    return {};
}

unsigned InputNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    if (W <= 0 || H <= 0) return outputTex;
    const size_t cells = static_cast<size_t>(W) * static_cast<size_t>(H);

    if (sourceIsWorld(inputs.params)) {
        const std::vector<float>* heights = ctx.hostHeights;
        // Heights that do not cover the world would be read past their end.
        if (!heights || heights->empty() || heights->size() < cells) {
            clearToZero(outputTex);
            return outputTex;
        }
        glBindTexture(GL_TEXTURE_2D, outputTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Uploads in strips of at most kStripRows rows, so 2500 rows go up as 1024, 1024 and 452.
        // Heights are row by row without gaps, which makes y0 * W the start of a strip; values
        // beyond W * H are ignored.
        for (int y0 = 0; y0 < H; y0 += kStripRows) {
            const int rows = std::min(kStripRows, H - y0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, W, rows, GL_RED, GL_FLOAT,
                            heights->data() + static_cast<size_t>(y0) * W);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return outputTex;
    }

    const HeightmapData* image = inputs.heightmapData;
    if (!image || image->pixels.empty() || image->width <= 0 || image->height <= 0 ||
        image->pixels.size() <
            static_cast<size_t>(image->width) * static_cast<size_t>(image->height)) {
        clearToZero(outputTex);
        return outputTex;
    }

    // The scale applies to the image only; world heights go up unchanged. Image values run from 0
    // to 1, so 0.5 with a scale of 200 becomes a height of 100.
    const float scale = getFloatParam(inputs.params, "Height Scale", 1.0f);
    std::vector<float> scaled;
    const float* values = image->pixels.data();
    // At scale 1 the image's own pixels are uploaded without a copy. Otherwise values points into
    // scaled, which therefore has to live until the last upload below.
    if (!(scale == 1.0f)) {  // NaN counts as different
        scaled.resize(image->pixels.size());
        std::transform(image->pixels.begin(), image->pixels.end(), scaled.begin(),
                       [scale](float v) { return v * scale; });
        values = scaled.data();
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (image->width == W && image->height == H) {
        glBindTexture(GL_TEXTURE_2D, outputTex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RED, GL_FLOAT, values);
        glBindTexture(GL_TEXTURE_2D, 0);
        return outputTex;
    }

    // Another size: the image's top-left part goes into the world's top-left
    // corner without resampling. A pool texture holds whatever its last user
    // left, so texels the image does not cover are zeroed first.
    if (image->width < W || image->height < H) clearToZero(outputTex);
    // The whole image goes into a temporary texture and only the overlap is copied. For a 512 x
    // 2048 image in a 1024 x 1024 world that is 512 x 1024 texels; columns 512 and up keep the
    // zeros written above.
    GLuint temp = 0;
    glGenTextures(1, &temp);
    glBindTexture(GL_TEXTURE_2D, temp);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, image->width, image->height, 0, GL_RED, GL_FLOAT, values);
    // The default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete, which glCopyImageSubData rejects. Nothing samples this texture, so the filter
    // has no effect on the values.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glCopyImageSubData(temp, GL_TEXTURE_2D, 0, 0, 0, 0, outputTex, GL_TEXTURE_2D, 0, 0, 0, 0,
                       std::min(W, image->width), std::min(H, image->height), 1);
    unsigned tempId = temp;
    deleteTexture(tempId);
    return outputTex;
}

NodeResult InputNode::execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    NodeResult result;
    result.texture = compute(ctx, inputs, outputTex);
    // Negative sizes are raised to 0 first, since converting them to size_t would give a huge
    // count.
    const size_t cells = static_cast<size_t>(std::max(0, inputs.width)) *
                         static_cast<size_t>(std::max(0, inputs.height));
    if (inputs.worldTerrain && inputs.worldTerrain->size() == cells) {
        result.streams.textures = inputs.worldTerrain;
    } else if (inputs.terrainFallback) {
        result.streams.textures = inputs.terrainFallback;
        result.streams.texturesStandIn = inputs.terrainFallbackStandIn;
    }
    if (inputs.worldFrost && inputs.worldFrost->size() == cells) {
        result.streams.frost = inputs.worldFrost;
    } else if (inputs.frostFallback) {
        result.streams.frost = inputs.frostFallback;
        result.streams.frostStandIn = inputs.frostFallbackStandIn;
    }
    return result;
}

}  // namespace orvane
