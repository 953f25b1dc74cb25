#version 430 core
// Snow slides from steep cells to lower neighbours. How much moves follows
// the movement curve between the minimum and the maximum stable slope (the
// lookup table), and all of it from the maximum on. Each cell decides with
// its own rate what it sends and what it takes.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrainHeight;
layout(binding = 1, r32f) uniform readonly image2D oldSnow;
layout(binding = 2, r32f) uniform writeonly image2D newSnow;

uniform float u_tanMinAngle;
uniform float u_tanMaxAngle;
uniform sampler2D u_curveLUT;

// Sobel slope of terrain + snow; the same in "snow_spawn".
float surfaceAt(ivec2 q, ivec2 size) {
    q = clamp(q, ivec2(0), size - 1);
    return imageLoad(terrainHeight, q).r + imageLoad(oldSnow, q).r;
}
float sobelSlope(ivec2 p, ivec2 size) {
    float tl = surfaceAt(p + ivec2(-1, -1), size), t = surfaceAt(p + ivec2(0, -1), size);
    float tr = surfaceAt(p + ivec2(1, -1), size), l = surfaceAt(p + ivec2(-1, 0), size);
    float r = surfaceAt(p + ivec2(1, 0), size), bl = surfaceAt(p + ivec2(-1, 1), size);
    float b = surfaceAt(p + ivec2(0, 1), size), br = surfaceAt(p + ivec2(1, 1), size);
    float dzdx = ((tr + 2.0 * r + br) - (tl + 2.0 * l + bl)) / 8.0;
    float dzdy = ((bl + 2.0 * b + br) - (tl + 2.0 * t + tr)) / 8.0;
    return length(vec2(dzdx, dzdy));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(oldSnow);
    if (any(greaterThanEqual(p, size))) return;
    float s = imageLoad(oldSnow, p).r;
    float h = imageLoad(terrainHeight, p).r + s;

    float slope = sobelSlope(p, size);
    float m = 0.0;
    if (slope >= u_tanMaxAngle) {
        m = 1.0;
    } else if (slope > u_tanMinAngle) {
        float t = (slope - u_tanMinAngle) / (u_tanMaxAngle - u_tanMinAngle);
        m = texture(u_curveLUT, vec2(t, 0.5)).r;
    }
    if (m <= 0.0) {
        imageStore(newSnow, p, vec4(s, 0.0, 0.0, 0.0));
        return;
    }

    float move = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            ivec2 n = p + ivec2(dx, dy);
            if (any(lessThan(n, ivec2(0))) || any(greaterThanEqual(n, size))) continue;
            float sn = imageLoad(oldSnow, n).r;
            float d = h - (imageLoad(terrainHeight, n).r + sn);
            float dist = (dx != 0 && dy != 0) ? 1.414213562 : 1.0;
            float excess = abs(d) - u_tanMinAngle * dist;
            if (excess <= 0.0) continue;
            if (d > 0.0) move += min(excess, s) * m * 0.125;
            else if (d < 0.0) move -= min(excess, sn) * m * 0.125;
        }
    }
    imageStore(newSnow, p, vec4(max(0.0, s - min(move, s)), 0.0, 0.0, 0.0));
}
