#version 430 core
// Exclusive scan of the per-tile counts (one work group, up to 1024 tiles):
// each tile's first vertex and first index, and the two totals.
layout(local_size_x = 1024) in;

layout(std430, binding = 7) readonly buffer TileCounts { uint tileCounts[]; };
layout(std430, binding = 8) writeonly buffer TileOffsets { uint tileOffsets[]; };
layout(std430, binding = 9) writeonly buffer TotalCounts { uint totalCounts[]; };

uniform int u_tileCount;

shared uint sv[1024];
shared uint si[1024];

void main() {
    uint i = gl_LocalInvocationID.x;
    uint n = uint(clamp(u_tileCount, 0, 1024));
    uint p = 1u;
    while (p < n) p <<= 1;
    if (i < p) {
        sv[i] = i < n ? tileCounts[2u * i] : 0u;
        si[i] = i < n ? tileCounts[2u * i + 1u] : 0u;
    }
    barrier();
    for (uint stride = 1u; stride < p; stride <<= 1) {
        uint idx = (i + 1u) * 2u * stride - 1u;
        if (idx < p) {
            sv[idx] += sv[idx - stride];
            si[idx] += si[idx - stride];
        }
        barrier();
    }
    if (i == 0u) {
        totalCounts[0] = sv[p - 1u];
        totalCounts[1] = si[p - 1u];
        sv[p - 1u] = 0u;
        si[p - 1u] = 0u;
    }
    barrier();
    for (uint stride = p >> 1; stride >= 1u; stride >>= 1) {
        uint idx = (i + 1u) * 2u * stride - 1u;
        if (idx < p) {
            uint tv = sv[idx - stride];
            sv[idx - stride] = sv[idx];
            sv[idx] += tv;
            uint ti = si[idx - stride];
            si[idx - stride] = si[idx];
            si[idx] += ti;
        }
        barrier();
    }
    if (i < n) {
        tileOffsets[2u * i] = sv[i];
        tileOffsets[2u * i + 1u] = si[i];
    }
}
