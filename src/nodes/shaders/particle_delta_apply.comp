#version 430 core
// Merges a reduced-resolution erosion pass back into the full-resolution
// terrain: "Details" 1 keeps the full relief and adds only the change the
// pass made (result minus the reduced terrain before it), 0 takes the
// smooth upscaled result.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D resultUpscaled;
layout(binding = 1, r32f) uniform writeonly image2D outputHeight;
layout(binding = 2, r32f) uniform readonly image2D originalHeight;
layout(binding = 3, r32f) uniform readonly image2D referenceUpscaled;

uniform float u_blend;
uniform float u_details;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputHeight)))) return;
    float o = imageLoad(originalHeight, p).r;
    float u = imageLoad(resultUpscaled, p).r;
    float r = imageLoad(referenceUpscaled, p).r;
    float b = clamp(u_blend, 0.0, 1.0);
    float d = clamp(u_details, 0.0, 1.0);
    float standard = mix(o, u, b);
    float delta = o + b * (u - r);
    imageStore(outputHeight, p, vec4(mix(standard, delta, d), 0.0, 0.0, 0.0));
}
