#version 430 core
// Thermal erosion: the sediment layer starts at 0 everywhere.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform writeonly image2D sedimentOut;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(sedimentOut)))) return;
    imageStore(sedimentOut, p, vec4(0.0));
}
