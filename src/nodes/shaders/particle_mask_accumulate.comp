#version 430 core
// Per-texel accumulation: mode 0 keeps the larger value, mode 1 adds the
// incoming value scaled by u_scale, any other mode keeps max(0, a - b).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform image2D accumulator;
layout(binding = 1, r32f) uniform readonly image2D incoming;

uniform int u_mode;
uniform float u_scale;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(accumulator)))) return;
    float a = imageLoad(accumulator, p).r;
    float b = imageLoad(incoming, p).r;
    float result;
    if (u_mode == 0) result = max(a, b);
    else if (u_mode == 1) result = a + b * u_scale;
    else result = max(0.0, a - b);
    imageStore(accumulator, p, vec4(result, 0.0, 0.0, 0.0));
}
