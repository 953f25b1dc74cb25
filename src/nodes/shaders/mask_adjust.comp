#version 430 core
// Reshapes an incoming mask: amplify (capped at 1), remap the window
// [u_min, u_max] to [0, 1], the node's curve, clamp, invert. The curve
// function and its uniforms are inserted after the #version line.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D inputTex;
layout(binding = 1, r32f) uniform writeonly image2D outputTex;

uniform float u_amplify;
uniform float u_min;
uniform float u_max;
uniform float u_clampMin;
uniform float u_clampMax;
uniform int u_invert;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputTex)))) return;
    float v = imageLoad(inputTex, p).r;
    v = min(v * u_amplify, 1.0);
    v = clamp((v - u_min) / max(u_max - u_min, 0.0001), 0.0, 1.0);
    v = evaluateCurve(v);
    // min(max()) rather than clamp(): defined, with the upper bound winning,
    // when the lower bound lies above it.
    v = min(max(v, u_clampMin), u_clampMax);
    if (u_invert != 0) v = 1.0 - v;
    imageStore(outputTex, p, vec4(v, 0.0, 0.0, 0.0));
}
