#version 430 core
// Heights to fixed point (scale 10000) for integer atomics.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D inputHeight;
layout(binding = 1, r32i) uniform writeonly iimage2D outputHeight;

const float HEIGHT_SCALE = 10000.0;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputHeight)))) return;
    float h = imageLoad(inputHeight, p).r;
    imageStore(outputHeight, p, ivec4(int(round(h * HEIGHT_SCALE)), 0, 0, 0));
}
