#version 430 core
// Stamps a heightmap image onto the terrain: a footprint of u_sizeX x
// u_sizeY cells centred on (u_posX, u_posY), turned by u_angle degrees,
// resampled with a bicubic Catmull-Rom kernel and mapped to
// [u_heightMin, u_heightMax]; added (0), or taken as the maximum (1) or
// minimum (2) with u_posHeight on top. The mask is 1 where a non-zero image
// value falls inside the footprint.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 2, r32f) uniform image2D terrainOut;
layout(binding = 4, r32f) uniform writeonly image2D maskOut;
uniform sampler2D u_heightmapTex;

uniform float u_posX;
uniform float u_posY;
uniform float u_posHeight;
uniform float u_angle;
uniform float u_sizeX;
uniform float u_sizeY;
uniform float u_heightMin;
uniform float u_heightMax;
uniform int u_pngW;
uniform int u_pngH;
uniform int u_type;
uniform int u_hasHeightmap;

float crWeight(float t) {
    t = abs(t);
    if (t < 1.0) return 1.5 * t * t * t - 2.5 * t * t + 1.0;
    if (t < 2.0) return -0.5 * t * t * t + 2.5 * t * t - 4.0 * t + 2.0;
    return 0.0;
}

float sampleCatmullRom(float u, float v) {
    vec2 p = vec2(u * float(u_pngW) - 0.5, v * float(u_pngH) - 0.5);
    vec2 base = floor(p);
    vec2 f = p - base;
    ivec2 last = ivec2(u_pngW - 1, u_pngH - 1);
    float sum = 0.0;
    for (int j = -1; j <= 2; ++j) {
        for (int i = -1; i <= 2; ++i) {
            float w = crWeight(float(i) - f.x) * crWeight(float(j) - f.y);
            ivec2 texel = clamp(ivec2(base) + ivec2(i, j), ivec2(0), last);
            sum += texelFetch(u_heightmapTex, texel, 0).r * w;
        }
    }
    return sum;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(terrainOut)))) return;
    float old = imageLoad(terrainOut, p).r;
    if (u_hasHeightmap == 0 || u_sizeX <= 0.0 || u_sizeY <= 0.0) {
        imageStore(terrainOut, p, vec4(old, 0.0, 0.0, 0.0));
        imageStore(maskOut, p, vec4(0.0));
        return;
    }

    float dx = float(p.x) - u_posX;
    float dy = float(p.y) - u_posY;
    float a = -radians(u_angle);
    float rx = dx * cos(a) - dy * sin(a);
    float ry = dx * sin(a) + dy * cos(a);
    float sx = rx + u_sizeX / 2.0;
    float sy = ry + u_sizeY / 2.0;
    bool inside = sx >= 0.0 && sx < u_sizeX && sy >= 0.0 && sy < u_sizeY;

    float value = 0.0;
    if (inside) value = clamp(sampleCatmullRom(sx / u_sizeX, sy / u_sizeY), 0.0, 1.0);
    float mapped = mix(u_heightMin, u_heightMax, value);

    float height = old;
    float mask = 0.0;
    if (u_type == 0) {
        if (inside) height = old + mapped;
        mask = (inside && value != 0.0) ? 1.0 : 0.0;
    } else if (inside && value != 0.0) {
        height = u_type == 1 ? max(old, mapped + u_posHeight) : min(old, mapped + u_posHeight);
        mask = 1.0;
    }
    imageStore(terrainOut, p, vec4(height, 0.0, 0.0, 0.0));
    imageStore(maskOut, p, vec4(mask, 0.0, 0.0, 0.0));
}
