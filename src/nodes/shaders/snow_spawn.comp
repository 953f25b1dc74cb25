#version 430 core
// Snowfall: fresh snow on every cell above the snowfall height whose slope
// (terrain plus snow) is flat enough to hold it, weighted by the mask.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D heightmapIn;
layout(binding = 1, r32f) uniform readonly image2D snowIn;
layout(binding = 2, r32f) uniform writeonly image2D snowOut;
layout(binding = 3, r32f) uniform readonly image2D maskTex;

uniform float u_spawnAmount;
uniform float u_snowfallHeight;
uniform int u_hasMask;
uniform float u_tanMaxAngle;

// Sobel slope of terrain + snow; the same in "snow_move".
float surfaceAt(ivec2 q, ivec2 size) {
    q = clamp(q, ivec2(0), size - 1);
    return imageLoad(heightmapIn, q).r + imageLoad(snowIn, q).r;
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
    ivec2 size = imageSize(snowIn);
    if (any(greaterThanEqual(p, size))) return;
    float s = imageLoad(snowIn, p).r;
    float total = imageLoad(heightmapIn, p).r + s;
    float mask = u_hasMask != 0 ? imageLoad(maskTex, p).r : 1.0;
    if (total > u_snowfallHeight && mask > 0.0 && sobelSlope(p, size) < u_tanMaxAngle) s += u_spawnAmount * mask;
    imageStore(snowOut, p, vec4(s, 0.0, 0.0, 0.0));
}
