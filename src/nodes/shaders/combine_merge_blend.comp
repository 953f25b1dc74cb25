#version 430 core
// Combine, "Blend": mix(A, B, factor), the factor taken per texel from the
// mask (clamped to [0, 1]) when one is linked, else the node's blend factor.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_texA;
layout(binding = 1, r32f) uniform readonly image2D u_texB;
layout(binding = 2, r32f) uniform readonly image2D u_mask;
layout(binding = 3, r32f) uniform writeonly image2D u_output;

uniform float u_blendFactor;
uniform int u_useMask;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_output)))) return;
    float a = imageLoad(u_texA, p).r;
    float b = imageLoad(u_texB, p).r;
    float factor = u_useMask != 0 ? clamp(imageLoad(u_mask, p).r, 0.0, 1.0) : u_blendFactor;
    // Weighted this way the factors 0 and 1 give A and B exactly.
    imageStore(u_output, p, vec4(a * (1.0 - factor) + b * factor, 0.0, 0.0, 0.0));
}
