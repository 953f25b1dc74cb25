#version 430 core
// Combine, the arithmetic modes: by u_mode 0 A + B, 1 A - B, 2 min, 3 max,
// 4 A * B; any other value passes A through.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_texA;
layout(binding = 1, r32f) uniform readonly image2D u_texB;
layout(binding = 2, r32f) uniform writeonly image2D u_output;

uniform int u_mode;

float mergeOp(float a, float b) {
    switch (u_mode) {
        case 0: return a + b;
        case 1: return a - b;
        case 2: return min(a, b);
        case 3: return max(a, b);
        case 4: return a * b;
        default: return a;
    }
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_output)))) return;
    imageStore(u_output, p, vec4(mergeOp(imageLoad(u_texA, p).r, imageLoad(u_texB, p).r), 0.0, 0.0, 0.0));
}
