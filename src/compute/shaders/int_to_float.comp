#version 430 core
// Fixed-point heights (scale 10000) back to floats.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32i) uniform readonly iimage2D inputHeight;
layout(binding = 1, r32f) uniform writeonly image2D outputHeight;

const float HEIGHT_SCALE = 10000.0;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputHeight)))) return;
    int v = imageLoad(inputHeight, p).r;
    imageStore(outputHeight, p, vec4(float(v) / HEIGHT_SCALE, 0.0, 0.0, 0.0));
}
