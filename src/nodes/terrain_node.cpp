#include "nodes/terrain_node.h"

#include <glad/gl.h>

#include <cmath>
#include <memory>
#include <string>

#include "compute/texture_pool.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

// Truncation toward zero of a stored ordinal; values no byte can hold (and
// NaN) become -1, which matches but changes nothing.
int ordinalOf(float v) {
    // Tested before the cast, since converting a float that does not fit an int is undefined. The
    // negated form catches NaN, which fails both comparisons. Examples: -0.5 gives 0, 255.9 gives
    // 255, 256 gives -1.
    if (!(v > -1.0f && v < 256.0f)) return -1;
    return static_cast<int>(v);
}

}  // namespace

std::vector<MaterialRange> TerrainNode::materialRanges(const ParamMap& params) {
    // A count of 0 gives an empty list, which execute() takes as "leave the map alone".
    const int n = getIntParam(params, "MaterialCount", 1, 0, kMaxMaterials);
    std::vector<MaterialRange> ranges;
    for (int i = 0; i < n; ++i) {
        MaterialRange r;
        r.lower = materialMin(params, i);
        r.upper = getFloatParam(params, materialMaxKey(i), 1.0f);
        r.terrain = ordinalOf(getFloatParam(params, materialTerrainKey(i), 0.0f));
        ranges.push_back(r);
    }
    return ranges;
}

std::vector<uint8_t> TerrainNode::paint(const std::vector<uint8_t>& terrain, const std::vector<float>* mask,
                                        const std::vector<MaterialRange>& ranges, size_t* kept) {
    std::vector<uint8_t> out = terrain;
    const size_t n = ranges.size();
    size_t left = 0;
    for (size_t c = 0; c < out.size(); ++c) {
        if (out[c] == 255) continue;
        bool painted = false;
        // A shorter mask than the map reads as no mask value: the cell stays.
        const float v = mask ? (c < mask->size() ? (*mask)[c] : std::nanf("")) : 1.0f;
        for (size_t k = 0; k < n; ++k) {
            const MaterialRange& r = ranges[k];
            const bool last = k + 1 == n;
            // Ranges are half-open except the last, which includes its upper bound. With 0 to 0.5
            // and 0.5 to 1, a value of 0.5 falls to the second range and so does 1.0, which would
            // otherwise match nothing. NaN fails every comparison and leaves the cell as it is.
            if (!(v >= r.lower && (last ? v <= r.upper : v < r.upper))) continue;
            if (r.terrain >= 0 && r.terrain <= 255) {
                out[c] = static_cast<uint8_t>(r.terrain);
                painted = true;
            }
            // The first match ends the search even if its ordinal is no byte, so such a material
            // shields its cells from later, overlapping ranges.
            break;
        }
        if (!painted) ++left;
    }
    if (kept) *kept = left;
    return out;
}

TerrainNode::~TerrainNode() = default;

std::vector<PinDesc> TerrainNode::pins() const {
    return {{PinInput, PinHeight, "In"}, {PinInput, PinMask, "Mask"}, {PinOutput, PinHeight, "Out"}};
}

ParamMap TerrainNode::defaultParams() const {
    return {{"MaterialCount", 1.0f}, {"Mat0_Min", 0.0f}, {"Mat0_Terrain", 0.0f}, {"Mat0_Max", 1.0f}};
}

unsigned TerrainNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    auto in = inputs.inputTextures.find("In");
    if (in != inputs.inputTextures.end() && in->second != 0) {
        glCopyImageSubData(in->second, GL_TEXTURE_2D, 0, 0, 0, 0, outputTex, GL_TEXTURE_2D, 0, 0, 0, 0, ctx.width,
                           ctx.height, 1);
        glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    } else {
        // With nothing connected the heights are a defined 0 rather than the texture's previous
        // content.
        const float zero = 0.0f;
        clearTexture(outputTex, 0, GL_RED, GL_FLOAT, &zero);
    }
    return outputTex;
}

NodeResult TerrainNode::execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    NodeResult result;
    result.texture = compute(ctx, inputs, outputTex);
    const int W = inputs.width, H = inputs.height;
    if (W < 1 || H < 1) return result;

    const auto [terrain, frost, terrainStandIn, frostStandIn] = inputMaps(inputs);
    if (frost) {
        result.streams.frost = frost;
        result.streams.frostStandIn = frostStandIn;
    }
    if (!terrain) return result;
    // Until the paint below covers every cell, the map stays what it came as.
    result.streams.texturesStandIn = terrainStandIn;
    // A map that does not fit the grid is passed on unpainted, since its cells would not line up
    // with the mask. The factors are widened first so that the product cannot overflow an int.
    if (terrain->size() != static_cast<size_t>(W) * static_cast<size_t>(H)) {
        result.streams.textures = terrain;
        return result;
    }

    // Borrowed from inputs for the duration of this call. An empty mask counts as none, so paint()
    // uses the value 1 for every cell.
    const std::vector<float>* mask = nullptr;
    auto m = inputs.maskData.find("Mask");
    if (m != inputs.maskData.end() && m->second && !m->second->empty()) mask = m->second.get();

    // A named empty map lets both branches of the conditional be references, so the parameter map
    // is not copied.
    static const ParamMap kNoParams;
    const std::vector<MaterialRange> ranges = materialRanges(inputs.params ? *inputs.params : kNoParams);
    if (ranges.empty()) {
        result.streams.textures = terrain;
        return result;
    }
    size_t kept = 0;
    result.streams.textures = std::make_shared<const std::vector<uint8_t>>(paint(*terrain, mask, ranges, &kept));
    // Every valid cell took a material: nothing of a stand-in is left.
    if (kept == 0) result.streams.texturesStandIn = false;
    return result;
}

}  // namespace orvane
