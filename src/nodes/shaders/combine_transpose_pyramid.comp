#version 430 core
// Combine, "Transpose": A and B split into fine (X - X1), medium (X1 - X2)
// and coarse (X2) bands by two blurred copies each; every band is mixed
// between A and B on its own. A positive threshold gates weak detail out of
// the four detail bands; A's gated-out detail is kept as height, B's dropped.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_texA;
layout(binding = 1, r32f) uniform readonly image2D u_blur1A;
layout(binding = 2, r32f) uniform readonly image2D u_blur2A;
layout(binding = 3, r32f) uniform readonly image2D u_texB;
layout(binding = 4, r32f) uniform readonly image2D u_blur1B;
layout(binding = 5, r32f) uniform readonly image2D u_blur2B;
layout(binding = 6, r32f) uniform writeonly image2D u_output;

uniform float u_mixFine;
uniform float u_mixMedium;
uniform float u_mixCoarse;
uniform float u_threshold;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_output)))) return;
    float a = imageLoad(u_texA, p).r;
    float a1 = imageLoad(u_blur1A, p).r;
    float a2 = imageLoad(u_blur2A, p).r;
    float b = imageLoad(u_texB, p).r;
    float b1 = imageLoad(u_blur1B, p).r;
    float b2 = imageLoad(u_blur2B, p).r;

    float fineA = a - a1;
    float mediumA = a1 - a2;
    float coarseA = a2;
    float fineB = b - b1;
    float mediumB = b1 - b2;
    float coarseB = b2;

    float kept = 0.0;
    if (u_threshold > 0.0) {
        float gFineA = smoothstep(0.0, u_threshold, abs(fineA));
        float gMediumA = smoothstep(0.0, u_threshold, abs(mediumA));
        float gFineB = smoothstep(0.0, u_threshold, abs(fineB));
        float gMediumB = smoothstep(0.0, u_threshold, abs(mediumB));
        kept = fineA * (1.0 - gFineA) + mediumA * (1.0 - gMediumA);
        fineA *= gFineA;
        mediumA *= gMediumA;
        fineB *= gFineB;
        mediumB *= gMediumB;
    }
    float fine = mix(fineA, fineB, u_mixFine);
    float medium = mix(mediumA, mediumB, u_mixMedium);
    float coarse = mix(coarseA, coarseB, u_mixCoarse);
    imageStore(u_output, p, vec4(coarse + kept + fine + medium, 0.0, 0.0, 0.0));
}
