#version 430 core
// Thermal erosion, first half of an iteration: how much material each texel
// sends to its left, top, right and bottom neighbour (x, y, z, w). Only the
// part of a height step above the talus height moves; without an erosion
// limit a texel sends at most its largest single excess in total.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrainIn;
layout(binding = 1, r32f) uniform readonly image2D sedimentIn;
layout(binding = 2, rgba32f) uniform writeonly image2D sedimentMovementTex;

uniform float u_talusHeight;
uniform float u_deltaTime;
uniform float u_erosionLimit;

float totalAt(ivec2 q) { return imageLoad(terrainIn, q).r + imageLoad(sedimentIn, q).r; }

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(terrainIn);
    if (any(greaterThanEqual(p, size))) return;

    float s = imageLoad(sedimentIn, p).r;
    float h = imageLoad(terrainIn, p).r + s;
    const ivec2 offsets[4] = ivec2[4](ivec2(-1, 0), ivec2(0, -1), ivec2(1, 0), ivec2(0, 1));
    float flow[4] = float[4](0.0, 0.0, 0.0, 0.0);
    float maxExcess = 0.0;
    float total = 0.0;
    for (int i = 0; i < 4; ++i) {
        ivec2 n = p + offsets[i];
        if (any(lessThan(n, ivec2(0))) || any(greaterThanEqual(n, size))) continue;
        float d = h - totalAt(n);
        if (d <= 0.0) continue;
        flow[i] = max(d - u_talusHeight, 0.0);
        maxExcess = max(maxExcess, flow[i]);
        total += flow[i];
    }
    vec4 movement = vec4(0.0);
    if (total > 0.0) {
        float available = u_erosionLimit > 0.0 ? max(s + u_erosionLimit, 0.0) : maxExcess;
        float scale = min(min(available, maxExcess) / total, 1.0) * u_deltaTime;
        movement = vec4(flow[0], flow[1], flow[2], flow[3]) * scale;
    }
    imageStore(sedimentMovementTex, p, movement);
}
