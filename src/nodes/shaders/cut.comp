#version 430 core
// The Cut node: every texel is lowered to the lowest cone of slope
// u_cutAngle (height per texel of distance) standing on any neighbour within
// u_cutScale texels, then mixed with its own height by u_filterStrength.
// The texel itself takes part at distance 0, so nothing is ever raised.
// Dispatched per tile; texels of invalid tiles are left as they are.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 1, r32f) uniform readonly image2D heightmapR;
layout(binding = 2, r32f) uniform writeonly image2D heightmapW;

uniform float u_cutScale;
uniform float u_filterStrength;
uniform float u_cutAngle;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

void main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(heightmapR);
    if (texel.x >= size.x || texel.y >= size.y) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, texel / max(u_tileSize, 1), 0).r < 0.5) return;

    float h = imageLoad(heightmapR, texel).r;
    int r = int(u_cutScale);
    float m = h;
    for (int i = -r; i <= r; ++i) {
        for (int j = -r; j <= r; ++j) {
            int d2 = i * i + j * j;
            if (d2 > r * r) continue;
            ivec2 q = texel + ivec2(i, j);
            if (q.x < 0 || q.y < 0 || q.x >= size.x || q.y >= size.y) continue;
            m = min(m, imageLoad(heightmapR, q).r + sqrt(float(d2)) * u_cutAngle);
        }
    }
    imageStore(heightmapW, texel, vec4(mix(h, m, u_filterStrength), 0.0, 0.0, 0.0));
}
