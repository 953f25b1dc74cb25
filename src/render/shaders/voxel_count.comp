#version 430 core
// Counts the quads of every column into its tile: the top, the side levels
// and snow cap towards the east and south neighbours, and the skirts.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 2) readonly buffer RoundedH { int roundedH[]; };
layout(std430, binding = 3) readonly buffer TopH8 { int topH8[]; };
layout(std430, binding = 7) buffer TileCounts { uint tileCounts[]; };

uniform int u_width;
uniform int u_height;
uniform int u_tileSize;
uniform int u_tilesX;
uniform float u_skirtDrop;

void main() {
    int x = int(gl_GlobalInvocationID.x), z = int(gl_GlobalInvocationID.y);
    if (x >= u_width || z >= u_height) return;
    int T = u_tileSize;
    int i = z * u_width + x;
    int h = roundedH[i], t8 = topH8[i];
    uint q = 1u;
    if (x < u_width - 1) {
        int hE = roundedH[i + 1], t8E = topH8[i + 1];
        q += uint(abs(h - hE));
        int m8 = 8 * max(h, hE);
        if (max(t8, m8) != max(t8E, m8)) q += 1u;
    }
    if (z < u_height - 1) {
        int hS = roundedH[i + u_width], t8S = topH8[i + u_width];
        q += uint(abs(h - hS));
        int m8 = 8 * max(h, hS);
        if (max(t8, m8) != max(t8S, m8)) q += 1u;
    }
    int tx = x / T, tz = z / T;
    if (u_skirtDrop > 0.0) {
        int lx = x - tx * T, lz = z - tz * T;
        int lastX = min(T, u_width - tx * T) - 1, lastZ = min(T, u_height - tz * T) - 1;
        if (lz == 0 && z > 0) q += 1u;
        if (lz == lastZ && z < u_height - 1) q += 1u;
        if (lx == 0 && x > 0) q += 1u;
        if (lx == lastX && x < u_width - 1) q += 1u;
    }
    uint t = uint(tz * u_tilesX + tx);
    atomicAdd(tileCounts[2u * t], 4u * q);
    atomicAdd(tileCounts[2u * t + 1u], 6u * q);
}
