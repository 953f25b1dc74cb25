#version 430 core
// Stretches heights from their measured range (the fixed-point minimum and
// maximum the "remap_minmax" reduction left in two 1 x 1 images) onto
// [u_outMin, u_outMax] through the node's curve. The curve function and its
// uniforms are inserted after the #version line.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D inputTex;
layout(binding = 1, r32i) uniform readonly iimage2D minTex;
layout(binding = 2, r32i) uniform readonly iimage2D maxTex;
layout(binding = 3, r32f) uniform writeonly image2D outputTex;

uniform float u_outMin;
uniform float u_outMax;

const float MINMAX_SCALE = 10000.0;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputTex)))) return;
    float h = imageLoad(inputTex, p).r;
    float lo = float(imageLoad(minTex, ivec2(0)).r) / MINMAX_SCALE;
    float hi = float(imageLoad(maxTex, ivec2(0)).r) / MINMAX_SCALE;
    float t = clamp((h - lo) / max(hi - lo, 0.0001), 0.0, 1.0);
    t = evaluateCurve(t);
    imageStore(outputTex, p, vec4(u_outMin + (u_outMax - u_outMin) * t, 0.0, 0.0, 0.0));
}
