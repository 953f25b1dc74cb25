#version 430 core
// The "Sediment" mask: pass 0 finds the largest deposit (fixed point, atomic
// max into the 1x1 maxTex, which starts at 0), pass 1 writes every positive
// deposit relative to it, 0 where material was taken away.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D sedimentTex;
layout(binding = 1, r32f) uniform writeonly image2D maskOut;
layout(binding = 2, r32i) uniform coherent iimage2D maxTex;

uniform int u_pass;

const float SCALE = 10000.0;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(sedimentTex)))) return;
    float v = imageLoad(sedimentTex, p).r;
    if (u_pass == 0) {
        if (v > 0.0) imageAtomicMax(maxTex, ivec2(0, 0), int(v * SCALE));
        return;
    }
    float m = float(imageLoad(maxTex, ivec2(0, 0)).r);
    float mask = (m > 0.0 && v > 0.0) ? clamp(v * SCALE / m, 0.0, 1.0) : 0.0;
    imageStore(maskOut, p, vec4(mask, 0.0, 0.0, 0.0));
}
