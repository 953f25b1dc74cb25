#version 430 core
// Bounding box of each tile's written vertices: x and z from the tile's
// rectangle, y from the vertices (one work group per tile).
layout(local_size_x = 256) in;

layout(std430, binding = 0) readonly buffer VertexData { uint verts[]; };
layout(std430, binding = 8) readonly buffer TileOffsets { uint tileOffsets[]; };
layout(std430, binding = 10) readonly buffer TileWriteCounters { uint writeCounters[]; };
layout(std430, binding = 11) writeonly buffer AABBOut { float boxes[]; };

uniform int u_tileCount;
uniform int u_tileSize;
uniform int u_tilesX;
uniform int u_width;
uniform int u_height;
uniform float u_halfW;
uniform float u_halfH;

#include "voxel_common.glsl"

shared float sMin[256];
shared float sMax[256];

void main() {
    uint t = gl_WorkGroupID.x;
    if (int(t) >= u_tileCount) return;
    uint i = gl_LocalInvocationID.x;
    uint base = tileOffsets[2u * t];
    uint n = writeCounters[t];
    float lo = 1e30, hi = -1e30;
    for (uint k = i; k < n; k += 256u) {
        float y = float(signExtendInt16(verts[2u * (base + k) + 1u] & 0xFFFFu)) * 0.125;
        lo = min(lo, y);
        hi = max(hi, y);
    }
    sMin[i] = lo;
    sMax[i] = hi;
    barrier();
    for (uint s = 128u; s >= 1u; s >>= 1) {
        if (i < s) {
            sMin[i] = min(sMin[i], sMin[i + s]);
            sMax[i] = max(sMax[i], sMax[i + s]);
        }
        barrier();
    }
    if (i == 0u) {
        int tx = int(t) % u_tilesX, tz = int(t) / u_tilesX;
        int T = u_tileSize;
        uint o = 6u * t;
        boxes[o] = float(tx * T) - u_halfW;
        boxes[o + 1u] = sMin[0];
        boxes[o + 2u] = float(tz * T) - u_halfH;
        boxes[o + 3u] = float(min(tx * T + T, u_width)) - u_halfW;
        boxes[o + 4u] = sMax[0];
        boxes[o + 5u] = float(min(tz * T + T, u_height)) - u_halfH;
    }
}
