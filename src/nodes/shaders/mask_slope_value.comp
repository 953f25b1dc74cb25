#version 430 core
// The mask value chain without the curve step, in place: amplify (capped at
// 1), remap the window [u_min, u_max] to [0, 1], clamp, invert.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform coherent restrict image2D u_mask;

uniform float u_amplify;
uniform float u_min;
uniform float u_max;
uniform float u_clampMin;
uniform float u_clampMax;
uniform int u_invert;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_mask)))) return;
    float v = imageLoad(u_mask, p).r;
    v = min(v * u_amplify, 1.0);
    v = clamp((v - u_min) / max(u_max - u_min, 0.0001), 0.0, 1.0);
    // min(max()) rather than clamp(): defined, with the upper bound winning,
    // when the lower bound lies above it.
    v = min(max(v, u_clampMin), u_clampMax);
    if (u_invert != 0) v = 1.0 - v;
    imageStore(u_mask, p, vec4(v, 0.0, 0.0, 0.0));
}
