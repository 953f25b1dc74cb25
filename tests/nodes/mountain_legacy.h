/*
 * Builds a Mountain node whose cone envelope tests every seed point of a chunk at every texel. The
 * shader text goes through the context's program table, and the compiled program is handed to
 * BaseHeightNode, which supplies the rest of the node. The shader's uniform names, image binding 1
 * and buffer binding 4 therefore have to match what that base class sets.
 */
#pragma once
// The Mountain node as it ran before its program culled cones per work
// group: the same node with the earlier per-texel envelope program, kept so
// that tests can demand bit-identical output and benchmarks can measure the
// gain against it in the same run.
#include <string>

#include "compute/program_table.h"
#include "graph/node_records.h"
#include "nodes/base_height_node.h"

namespace orvane::test {

inline const char* legacyMountainProgram() {
    // The literal has static storage, so the caller owns nothing. In the shader, limiting slopes
    // to 1 ... 89 degrees keeps the tangent positive and finite, which the early skip relies on.
    // For an apex of 100, a tangent of 1 and an offset of (30, 40), the bound is 100 - 40 = 60 and
    // the true cone is 100 - 50 = 50: a stored 70 skips the point, while a stored 55 takes the
    // square root and still keeps 55.
    return R"GLSL(
#version 430 core
// The Mountain node's cone envelope at reduced resolution: every seed point
// raises a cone (apex height, flank slope in degrees) and each texel keeps
// the highest cone over it. Runs per tile and per chunk of points; starting
// from the stored value lets the chunks accumulate.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 1, r32f) uniform image2D heightmap;
layout(std430, binding = 4) readonly buffer AllPositions {
    float allPositions[];  // x, y (full-resolution texels), height, slope per point
};

uniform sampler2D u_validTilesTex;
uniform float u_slopeModifier;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform int u_seedStartIndex;
uniform int u_seedEndIndex;
uniform float u_pixelScale;
uniform float u_heightOffset;
uniform int u_tileSize;
uniform int u_hasValidTiles;

const float PI = 3.14159265359;

void main() {
    ivec2 coord = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(heightmap);
    if (coord.x >= size.x || coord.y >= size.y) return;
    if (u_hasValidTiles != 0 &&
        texelFetch(u_validTilesTex, coord / max(u_tileSize, 1), 0).r < 0.5) return;

    vec2 world = (vec2(coord) + 0.5) * u_pixelScale - 0.5;
    float best = imageLoad(heightmap, coord).r;
    int end = u_seedEndIndex;
    // Never read past the buffer, whatever count the caller passed.
    if (end > u_seedStartIndex) end = min(end, allPositions.length() / 4);
    for (int i = u_seedStartIndex; i < end; ++i) {
        int b = i * 4;
        vec2 p = vec2(allPositions[b], allPositions[b + 1]);
        float apex = allPositions[b + 2] + u_heightOffset;
        float degrees = clamp(allPositions[b + 3] + u_slopeModifier, 1.0, 89.0);
        float s = tan(degrees * PI / 180.0);
        vec2 delta = world - p;
        // The Chebyshev distance never exceeds the Euclidean one, so a cone
        // that loses here loses everywhere: skip the square root.
        if (apex - max(abs(delta.x), abs(delta.y)) * s <= best) continue;
        float cone = apex - length(delta) * s;
        if (cone > best) best = cone;
    }
    imageStore(heightmap, coord, vec4(best, 0.0, 0.0, 0.0));
}
)GLSL" + 1;  // the text starts at "#version"
}

class LegacyMountainNode : public BaseHeightNode {
public:
    void initGpu(ComputeContext& ctx) override {
        useEnvelopeProgram(compileComputeProgram(*ctx.programs, "base_height_legacy", legacyMountainProgram()));
    }
};

}  // namespace orvane::test
