#version 430 core
// Melting: full at and below the bottom height, none at and above the top
// height, slowed in shadow, faster for isolated cells than inside a field.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D heightmapIn;
layout(binding = 1, r32f) uniform readonly image2D snowIn;
layout(binding = 2, r32f) uniform writeonly image2D snowOut;

uniform float u_meltingSpeed;
uniform float u_meltingTopHeight;
uniform float u_meltingBottomHeight;
uniform float u_snowThreshold;
uniform int u_hasShadow;
uniform float u_shadowModifier;
uniform sampler2D u_shadowTex;

bool snowy(ivec2 q, ivec2 size) { return imageLoad(snowIn, clamp(q, ivec2(0), size - 1)).r > u_snowThreshold; }

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(snowIn);
    if (any(greaterThanEqual(p, size))) return;
    float s = imageLoad(snowIn, p).r;
    float total = imageLoad(heightmapIn, p).r + s;

    float range = u_meltingTopHeight - u_meltingBottomHeight;
    float hf = abs(range) > 0.001 ? clamp((u_meltingTopHeight - total) / range, 0.0, 1.0) : 0.0;

    float shadow = 1.0;
    if (u_hasShadow != 0) {
        float v = texture(u_shadowTex, (vec2(p) + 0.5) / vec2(size)).r;
        shadow = mix(1.0, v, u_shadowModifier);
    }

    int cardinal = int(snowy(p + ivec2(0, -1), size)) + int(snowy(p + ivec2(1, 0), size)) +
                   int(snowy(p + ivec2(0, 1), size)) + int(snowy(p + ivec2(-1, 0), size));
    int diagonal = int(snowy(p + ivec2(1, -1), size)) + int(snowy(p + ivec2(1, 1), size)) +
                   int(snowy(p + ivec2(-1, 1), size)) + int(snowy(p + ivec2(-1, -1), size));
    float nf = 1.5 - (float(cardinal) * 0.15 + float(diagonal) * 0.1);

    imageStore(snowOut, p, vec4(max(0.0, s - u_meltingSpeed * hf * shadow * nf), 0.0, 0.0, 0.0));
}
