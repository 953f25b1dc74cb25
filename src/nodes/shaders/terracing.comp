#version 430 core
// The Terracing node: heights snap toward multiples of a step over several
// levels (each with a smaller step and its own weight), with a seed phase,
// optional smooth ramps, a tilt that turns the snapping axis toward a
// horizontal direction, and an optional mask that widens or narrows the
// step per texel. The result is mixed with the input by u_strength.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 1, r32f) uniform readonly image2D heightmapR;
layout(binding = 2, r32f) uniform writeonly image2D heightmapW;
layout(binding = 3, r32f) uniform readonly image2D heightDisplacement;

uniform float u_heightStep;
uniform float u_strength;
uniform int u_levels;
uniform float u_levelPersistence;
uniform float u_levelLacunarity;
uniform uint u_seed;
uniform int u_displacementEnabled;
uniform float u_displacementStrength;
uniform float u_tiltAngle;
uniform float u_tiltDirection;
uniform float u_smoothing;

// A displaced step can reach zero or turn negative; it is kept at a small
// fraction of the level's step instead, where the snap all but vanishes.
const float MIN_STEP_FRACTION = 1e-4;

void main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(heightmapR);
    if (texel.x >= size.x || texel.y >= size.y) return;

    float h = imageLoad(heightmapR, texel).r;
    if (u_heightStep <= 0.0 || u_strength <= 0.0) {
        imageStore(heightmapW, texel, vec4(h, 0.0, 0.0, 0.0));
        return;
    }
    float d = u_displacementEnabled != 0 ? imageLoad(heightDisplacement, texel).r : 0.0;
    float phase = fract(float(u_seed) * 0.618033988749895) * u_heightStep;

    float a = radians(u_tiltAngle);
    float sa = sin(a);
    float ca = cos(a);
    float dirAngle = radians(u_tiltDirection);
    vec2 D = vec2(cos(dirAngle), sin(dirAngle));
    float p = dot(vec2(texel), D);
    float q = p * sa + (h + phase) * ca;

    float s = u_heightStep;
    float w = 1.0;
    float sum = 0.0;
    float total = 0.0;
    float r = u_smoothing;
    for (int i = 0; i < u_levels; ++i) {
        float L = s;
        if (u_displacementEnabled != 0) L += (d * 2.0 - 1.0) * s * u_displacementStrength;
        L = max(L, abs(s) * MIN_STEP_FRACTION);
        float f = fract(q / L + 0.5) - 0.5;
        float factor = 1.0;
        if (r > 0.0) factor = 1.0 - smoothstep(1.0 - r, 1.0, abs(f) * 2.0);
        sum += (-f * L) * factor * ca * w;
        total += w;
        s /= u_levelLacunarity;
        w *= u_levelPersistence;
        r /= u_levelLacunarity;
    }
    float terraced = h + sum / total;
    imageStore(heightmapW, texel, vec4(mix(h, terraced, u_strength), 0.0, 0.0, 0.0));
}
