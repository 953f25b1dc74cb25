#version 430 core
// Minimum and maximum of a height texture as fixed-point integers (four
// decimal places) in two 1 x 1 images, by one atomic min and max per texel.
// The caller sets minTex to INT_MAX and maxTex to INT_MIN first. Heights
// below FLOOR are the "no terrain" fill of the Mountain node and are skipped.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrain;
layout(binding = 1, r32i) uniform iimage2D minTex;
layout(binding = 2, r32i) uniform iimage2D maxTex;

const float FLOOR = -4999.0;
const float SCALE = 10000.0;
// The largest float below 2^31: float-to-int conversion beyond it is undefined.
const float INT_LIMIT = 2147483520.0;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(terrain)))) return;
    float h = imageLoad(terrain, p).r;
    if (isnan(h) || h < FLOOR) return;
    int hi = int(round(clamp(h * SCALE, -INT_LIMIT, INT_LIMIT)));
    imageAtomicMin(minTex, ivec2(0, 0), hi);
    imageAtomicMax(maxTex, ivec2(0, 0), hi);
}
