#version 430 core
// Terrain plus snow, and the "Snow" mask: min(snow, 1) where the snow is
// deeper than the threshold, 0 elsewhere.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrainIn;
layout(binding = 1, r32f) uniform writeonly image2D terrainOut;
layout(binding = 2, r32f) uniform readonly image2D snowTex;
layout(binding = 3, r32f) uniform writeonly image2D snowMaskOut;

uniform float u_snowThreshold;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(terrainIn)))) return;
    float snow = imageLoad(snowTex, p).r;
    imageStore(terrainOut, p, vec4(imageLoad(terrainIn, p).r + snow, 0.0, 0.0, 0.0));
    imageStore(snowMaskOut, p, vec4(snow > u_snowThreshold ? min(snow, 1.0) : 0.0, 0.0, 0.0, 0.0));
}
