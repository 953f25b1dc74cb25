#version 430 core
// The Mountain node's cone envelope at reduced resolution: every seed point
// raises a cone (apex height, flank slope in degrees) and each texel keeps
// the highest cone over it. Runs per tile and per chunk of points; starting
// from the stored value lets the chunks accumulate.
//
// The envelope is a maximum, so a cone that cannot rise above what a texel
// already holds changes nothing. Each 16 x 16 work group therefore walks the
// points in batches: one point per invocation is tested against the group's
// whole rectangle and the lowest height any texel of the group holds so far;
// only the points that could still win somewhere in the group are evaluated
// per texel. The stream arrives highest apex first, so the group's lowest
// height rises early and most later points are dropped for all texels at once.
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
const int kBatch = 256;  // one point per invocation of the group
const int kNoKey = 0x7FFFFFFF;

// Two sets, so one batch can gather its points while the last one's lowest
// height is still being read.
shared vec4 sPoint[2][kBatch];  // x, y, apex, tangent of the slope
shared uint sCount[2];
shared int sLowKey[2];  // the group's lowest height, as an ordered integer

// Integers that order like the floats they come from (for atomicMin).
int orderedKey(float v) {
    int bits = floatBitsToInt(v);
    return bits >= 0 ? bits : bits ^ 0x7FFFFFFF;
}
float keyValue(int key) { return intBitsToFloat(key >= 0 ? key : key ^ 0x7FFFFFFF); }

vec2 texelWorld(ivec2 coord) { return (vec2(coord) + 0.5) * u_pixelScale - 0.5; }

void main() {
    ivec2 tileOffset = ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 coord = ivec2(gl_GlobalInvocationID.xy) + tileOffset;
    ivec2 size = imageSize(heightmap);
    uint lane = gl_LocalInvocationIndex;
    // Every invocation takes part in the barriers, so texels outside the
    // image or in missing tiles stay inactive instead of leaving.
    bool inside = coord.x < size.x && coord.y < size.y;
    if (inside && u_hasValidTiles != 0 &&
        texelFetch(u_validTilesTex, coord / max(u_tileSize, 1), 0).r < 0.5) inside = false;

    vec2 world = texelWorld(coord);
    float best = inside ? imageLoad(heightmap, coord).r : 0.0;

    if (lane == 0u) {
        sCount[0] = 0u;
        sCount[1] = 0u;
        sLowKey[0] = kNoKey;
        sLowKey[1] = kNoKey;
    }
    memoryBarrierShared();
    barrier();
    if (inside) atomicMin(sLowKey[1], orderedKey(best));
    memoryBarrierShared();
    barrier();

    // The group's rectangle in world texels; the distance from a point to it
    // never exceeds the distance to any texel centre inside.
    ivec2 first = ivec2(gl_WorkGroupID.xy) * 16 + tileOffset;
    vec2 rectLo = texelWorld(first);
    vec2 rectHi = texelWorld(min(first + 15, size - 1));

    int end = u_seedEndIndex;
    // Never read past the buffer, whatever count the caller passed.
    if (end > u_seedStartIndex) end = min(end, allPositions.length() / 4);
    // A group without a texel to compute skips the points.
    if (sLowKey[1] == kNoKey) end = u_seedStartIndex;

    int batch = 0;
    for (int base = u_seedStartIndex; base < end; base += kBatch, ++batch) {
        int set = batch & 1;
        // Every texel of the group holds at least this much already.
        float low = keyValue(sLowKey[set ^ 1]);
        if (lane == 0u) sLowKey[set] = kNoKey;
        int i = base + int(lane);
        if (i < end) {
            int b = i * 4;
            vec2 p = vec2(allPositions[b], allPositions[b + 1]);
            float apex = allPositions[b + 2] + u_heightOffset;
            float degrees = clamp(allPositions[b + 3] + u_slopeModifier, 1.0, 89.0);
            float s = tan(degrees * PI / 180.0);
            vec2 gap = max(max(rectLo - p, p - rectHi), vec2(0.0));
            float fall = max(gap.x, gap.y) * s;
            // The highest this cone reaches in the rectangle; the margin
            // covers rounding, so a cone is dropped only when it cannot win.
            // (Written so that a NaN keeps the point.)
            if (!(apex - fall + (abs(apex) + fall) * 1e-5 <= low)) {
                uint k = atomicAdd(sCount[set], 1u);
                sPoint[set][k] = vec4(p, apex, s);
            }
        }
        memoryBarrierShared();
        barrier();

        uint count = sCount[set];
        if (inside) {
            for (uint k = 0u; k < count; ++k) {
                vec4 q = sPoint[set][k];
                float apex = q.z, s = q.w;
                vec2 delta = world - q.xy;
                // The Chebyshev distance never exceeds the Euclidean one, so a
                // cone that loses here loses everywhere: skip the square root.
                if (apex - max(abs(delta.x), abs(delta.y)) * s <= best) continue;
                float cone = apex - length(delta) * s;
                if (cone > best) best = cone;
            }
            atomicMin(sLowKey[set], orderedKey(best));
        }
        if (lane == 0u) sCount[set ^ 1] = 0u;
        memoryBarrierShared();
        barrier();
    }
    if (inside) imageStore(heightmap, coord, vec4(best, 0.0, 0.0, 0.0));
}
