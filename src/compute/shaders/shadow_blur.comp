#version 430 core
// Softens the shadow edges: one triangle-filter pass along x (u_horizontal 1)
// or y, weights 1 - |i| / (radius + 1), samples clamped to the image.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D shadowIn;
layout(binding = 1, r32f) uniform writeonly image2D shadowOut;

uniform int u_radius;
uniform int u_horizontal;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(shadowOut);
    if (any(greaterThanEqual(p, size))) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, p / u_tileSize, 0).r < 0.5) return;

    ivec2 lastTexel = imageSize(shadowIn) - 1;
    ivec2 dir = u_horizontal == 1 ? ivec2(1, 0) : ivec2(0, 1);
    float sum = 0.0;
    float weightSum = 0.0;
    for (int i = -u_radius; i <= u_radius; ++i) {
        float w = 1.0 - float(abs(i)) / float(u_radius + 1);
        sum += w * imageLoad(shadowIn, clamp(p + dir * i, ivec2(0), lastTexel)).r;
        weightSum += w;
    }
    imageStore(shadowOut, p, vec4(weightSum > 0.0 ? sum / weightSum : 1.0, 0.0, 0.0, 0.0));
}
