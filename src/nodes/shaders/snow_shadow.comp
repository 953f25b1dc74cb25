#version 430 core
// Shadow map of terrain plus snow toward the light, possibly at a reduced
// resolution (u_resScale) while the ray marches over full-resolution cells,
// one cell per step along the dominant axis: 1 lit, 0 shadow.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrainHeight;
layout(binding = 1, r32f) uniform readonly image2D snowTex;
layout(binding = 2, r32f) uniform writeonly image2D shadowMap;

uniform float u_lightAzimuth;
uniform float u_lightElevation;
uniform vec2 u_terrainSize;
uniform int u_maxSteps;
uniform int u_resScale;

float surfaceAt(ivec2 q) { return imageLoad(terrainHeight, q).r + imageLoad(snowTex, q).r; }

void main() {
    ivec2 q = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(q, imageSize(shadowMap)))) return;
    ivec2 full = imageSize(terrainHeight);
    ivec2 p = clamp(q * u_resScale, ivec2(0), full - 1);
    float height = surfaceAt(p);

    float az = radians(u_lightAzimuth);
    float el = radians(u_lightElevation);
    vec2 dir = vec2(sin(az), cos(az));
    float tanEl = tan(el);
    vec2 texelSize = u_terrainSize / vec2(full);
    float m = max(abs(dir.x), abs(dir.y));
    float lit = 1.0;
    if (m >= 0.0001) {
        vec2 stepDir = dir / m;
        float rise = tanEl * length(stepDir * texelSize);
        vec2 pos = vec2(p) + 0.5;
        for (int i = 0; i < u_maxSteps; ++i) {
            pos += stepDir;
            height += rise;
            ivec2 cell = ivec2(floor(pos));
            if (any(lessThan(cell, ivec2(0))) || any(greaterThanEqual(cell, full))) break;
            if (surfaceAt(cell) > height) {
                lit = 0.0;
                break;
            }
        }
    }
    imageStore(shadowMap, q, vec4(lit, 0.0, 0.0, 0.0));
}
