#version 430 core
// Thermal erosion result: terrain plus the sediment layer.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D terrainIn;
layout(binding = 1, r32f) uniform readonly image2D sedimentTex;
layout(binding = 2, r32f) uniform writeonly image2D heightmapOut;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(heightmapOut)))) return;
    float h = imageLoad(terrainIn, p).r + imageLoad(sedimentTex, p).r;
    imageStore(heightmapOut, p, vec4(h, 0.0, 0.0, 0.0));
}
