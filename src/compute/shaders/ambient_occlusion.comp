#version 430 core
// Horizon-based ambient occlusion: in u_aoSamples directions, the steepest
// rise of the terrain within u_aoRadius texels darkens the texel.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D heightmap;
layout(binding = 1, r32f) uniform writeonly image2D aoMap;

uniform float u_aoRadius;
uniform float u_aoStrength;
uniform int u_aoSamples;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

const float PI = 3.14159265;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(aoMap);
    if (any(greaterThanEqual(p, size))) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, p / u_tileSize, 0).r < 0.5) return;

    ivec2 lastTexel = imageSize(heightmap) - 1;
    float c = imageLoad(heightmap, p).r;
    int steps = int(u_aoRadius);
    float occlusion = 0.0;
    for (int i = 0; i < u_aoSamples; ++i) {
        float angle = 2.0 * PI * float(i) / float(u_aoSamples);
        vec2 dir = vec2(cos(angle), sin(angle));
        float largest = 0.0;
        for (int s = 1; s <= steps; ++s) {
            ivec2 q = clamp(ivec2(floor(vec2(p) + dir * float(s) + 0.5)), ivec2(0), lastTexel);
            largest = max(largest, atan(imageLoad(heightmap, q).r - c, float(s)));
        }
        occlusion += clamp(largest / (PI / 2.0), 0.0, 1.0);
    }
    float samples = float(max(u_aoSamples, 1));
    float ao = 1.0 - clamp(occlusion / samples * u_aoStrength, 0.0, 1.0);
    imageStore(aoMap, p, vec4(ao, 0.0, 0.0, 0.0));
}
