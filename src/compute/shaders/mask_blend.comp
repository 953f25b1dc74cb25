#version 430 core
// Blends a modified image into the original through a mask:
// out = mix(original, modified, mask), the mask weight is not clamped.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_original;
layout(binding = 1, r32f) uniform readonly image2D u_modified;
layout(binding = 2, r32f) uniform readonly image2D u_mask;
layout(binding = 3, r32f) uniform writeonly image2D u_output;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_output)))) return;
    float o = imageLoad(u_original, p).r;
    float m = imageLoad(u_modified, p).r;
    float k = imageLoad(u_mask, p).r;
    imageStore(u_output, p, vec4(mix(o, m, k), 0.0, 0.0, 0.0));
}
