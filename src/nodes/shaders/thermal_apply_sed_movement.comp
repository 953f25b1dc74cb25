#version 430 core
// Thermal erosion, second half of an iteration: every texel loses what it
// sends and gains what its neighbours send toward it. Border texels have no
// neighbour outside the image, so no material leaves it.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D sedimentIn;
layout(binding = 1, r32f) uniform writeonly image2D sedimentOut;
layout(binding = 2, rgba32f) uniform readonly image2D sedimentMovementTex;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(sedimentIn);
    if (any(greaterThanEqual(p, size))) return;

    vec4 out4 = imageLoad(sedimentMovementTex, p);
    float sediment = imageLoad(sedimentIn, p).r - (out4.x + out4.y + out4.z + out4.w);
    if (p.x > 0) sediment += imageLoad(sedimentMovementTex, p + ivec2(-1, 0)).z;
    if (p.y > 0) sediment += imageLoad(sedimentMovementTex, p + ivec2(0, -1)).w;
    if (p.x < size.x - 1) sediment += imageLoad(sedimentMovementTex, p + ivec2(1, 0)).x;
    if (p.y < size.y - 1) sediment += imageLoad(sedimentMovementTex, p + ivec2(0, 1)).y;
    imageStore(sedimentOut, p, vec4(sediment, 0.0, 0.0, 0.0));
}
