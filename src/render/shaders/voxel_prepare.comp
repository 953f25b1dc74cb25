#version 430 core
// Reduces the heightmap to integer block columns of the level's grid: the
// tallest height of each stride × stride block, rounded, with the snow layer
// of frosted ground, and the terrain ordinal of the tallest pixel.
layout(local_size_x = 16, local_size_y = 16) in;

layout(r32f, binding = 0) readonly uniform image2D u_heightmap;
layout(r8ui, binding = 1) readonly uniform uimage2D u_frost;
layout(r8ui, binding = 2) readonly uniform uimage2D u_ordinals;

layout(std430, binding = 2) writeonly buffer RoundedH { int roundedH[]; };
layout(std430, binding = 3) writeonly buffer TopH8 { int topH8[]; };
layout(std430, binding = 5) writeonly buffer Ordinal { uint ordinalOut[]; };

uniform int u_width;
uniform int u_height;
uniform int u_hasSnow;
uniform int u_snowLayer;
uniform int u_lodStride;
uniform int u_outWidth;
uniform int u_outHeight;
uniform int u_hasOrdinals;

#include "voxel_common.glsl"

void main() {
    ivec2 o = ivec2(gl_GlobalInvocationID.xy);
    if (o.x >= u_outWidth || o.y >= u_outHeight) return;
    int s = max(u_lodStride, 1);
    ivec2 src = o * s;
    ivec2 maxPx = ivec2(u_width - 1, u_height - 1);
    float M = -1e30;
    ivec2 best = min(src, maxPx);
    bool frosted = false;
    for (int dz = 0; dz < s; ++dz) {
        for (int dx = 0; dx < s; ++dx) {
            ivec2 p = min(src + ivec2(dx, dz), maxPx);
            float h = imageLoad(u_heightmap, p).r;
            if (isnan(h)) h = 0.0;
            if (h > M) {
                M = h;
                best = p;
            }
            if (u_hasSnow != 0 && imageLoad(u_frost, p).r == 1u) frosted = true;
        }
    }
    // Kept inside what a vertex can carry, as on the CPU.
    M = clamp(M, -4096.0, 4094.0);
    int rH = lround_glsl(M);
    int t8 = 8 * rH;
    if (u_hasSnow != 0 && u_snowLayer != 0 && frosted) {
        int I = lround_glsl(M);
        int layers = clamp(int(floor((M + 0.5 - float(I)) / 0.125)) + 1, 1, 8);
        if (layers > 1) {
            int count = 0;
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    ivec2 p = clamp(src + ivec2(dx, dz), ivec2(0), maxPx);
                    if (imageLoad(u_frost, p).r == 1u) ++count;
                }
            layers = max(min(layers, count - 1), 1);
        }
        rH = I;
        t8 = 8 * I + layers;
    }
    uint ord = u_hasOrdinals != 0 ? imageLoad(u_ordinals, best).r : 0u;
    int i = o.y * u_outWidth + o.x;
    roundedH[i] = rH;
    topH8[i] = t8;
    ordinalOut[i] = ord;
}
