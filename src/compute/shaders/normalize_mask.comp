#version 430 core
// Two passes over an integer image: pass 0 finds the largest positive value
// (atomic max into the 1x1 maxTex, which the caller zeroes first), pass 1
// writes v / max, or log2(1 + v / max) when u_logK is above 0.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32i) uniform readonly iimage2D inputTex;
layout(binding = 1, r32f) uniform writeonly image2D outputTex;
layout(binding = 2, r32i) uniform coherent iimage2D maxTex;

uniform int u_pass;
uniform float u_logK;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (u_pass == 0) {
        if (any(greaterThanEqual(p, imageSize(inputTex)))) return;
        int v = imageLoad(inputTex, p).r;
        if (v > 0) imageAtomicMax(maxTex, ivec2(0, 0), v);
        return;
    }
    if (any(greaterThanEqual(p, imageSize(outputTex)))) return;
    int m = imageLoad(maxTex, ivec2(0, 0)).r;
    float result = 0.0;
    if (m > 0) {
        float r = float(imageLoad(inputTex, p).r) / float(m);
        result = u_logK > 0.0 ? log(1.0 + r) / log(2.0) : r;
    }
    imageStore(outputTex, p, vec4(result, 0.0, 0.0, 0.0));
}
