#version 430 core
// One work group per tile, one invocation per row of it: top faces merged
// into strips along x, then the row's side levels, caps and skirts.
layout(local_size_x = 128) in;

#include "voxel_emit_buffers.glsl"
uniform int u_tileX;
uniform int u_tileZ;
#include "voxel_common.glsl"
#include "voxel_emit_common.glsl"

int packAOQuad(ivec4 a) { return a.x | (a.y << 2) | (a.w << 4) | (a.z << 6); }  // NW NE SW SE

void main() {
    int T = u_tileSize;
    int lz = int(gl_LocalInvocationID.x);
    int z = u_tileZ * T + lz;
    if (lz >= T || z >= u_height) return;
    int xStart = u_tileX * T;
    int xEnd = min(xStart + T, u_width);
    if (xStart >= u_width) return;
    uint t = uint(u_tileZ * u_tilesX + u_tileX);
    float wz = float(z) - u_halfH;
    int x = xStart;
    while (x < xEnd) {
        int i = z * u_width + x;
        int t8 = topH8[i];
        uint ord = ordinals[i];
        ivec4 a = topAO(x, z, roundedH[i]);
        int packedAO = packAOQuad(a);
        int w = 1;
        while (x + w < xEnd) {
            int j = i + w;
            if (topH8[j] != t8 || ordinals[j] != ord) break;
            if (u_computeAO != 0 && packAOQuad(topAO(x + w, z, roundedH[j])) != packedAO) break;
            ++w;
        }
        emitTop(t, float(x) - u_halfW, float(x + w) - u_halfW, wz, t8, a, ord);
        x += w;
    }
    for (int cx = xStart; cx < xEnd; ++cx) emitEast(t, cx, z);
    if (z < u_height - 1)
        for (int cx = xStart; cx < xEnd; ++cx) emitSouth(t, cx, z);
    if (u_skirtDrop > 0.0)
        for (int cx = xStart; cx < xEnd; ++cx) emitSkirts(t, cx, z);
}
