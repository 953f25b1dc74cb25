#version 430 core
// Cast shadow of a light from azimuth u_peakAzimuth (0 = toward +y, 90 =
// toward +x) and elevation u_peakElevation: every texel marches toward the
// light one texel per step along the dominant axis, the ray rising with the
// elevation; a strictly higher texel on the way shadows it. 1 lit, 0 shadowed
// (the reverse with u_invert). Occluders beyond u_maxSteps are not seen.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_terrain;
layout(binding = 1, r32f) uniform writeonly image2D u_shadowMap;

uniform float u_peakAzimuth;
uniform float u_peakElevation;
uniform vec2 u_terrainSize;
uniform int u_maxSteps;
uniform int u_invert;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(u_terrain);
    if (any(greaterThanEqual(p, size))) return;

    vec2 texelSize = u_terrainSize / vec2(size);
    vec2 pos = vec2(p) + 0.5;
    float a = radians(u_peakAzimuth);
    vec2 d = vec2(sin(a), cos(a));
    d /= max(abs(d.x), abs(d.y));
    float rise = tan(radians(u_peakElevation)) * length(d * texelSize);

    float rayHeight = imageLoad(u_terrain, p).r;
    float lit = 1.0;
    for (int i = 0; i < u_maxSteps; ++i) {
        pos += d;
        rayHeight += rise;
        ivec2 q = ivec2(floor(pos));
        if (any(lessThan(q, ivec2(0))) || any(greaterThanEqual(q, size))) break;
        if (imageLoad(u_terrain, q).r > rayHeight) {
            lit = 0.0;
            break;
        }
    }
    if (u_invert != 0) lit = 1.0 - lit;
    imageStore(u_shadowMap, p, vec4(lit, 0.0, 0.0, 0.0));
}
