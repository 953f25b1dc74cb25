#version 430 core
// Second pass of the Noise node: the raw noise goes through the node's
// height curve (evaluateCurve, inserted above this text) onto the height
// range, is scaled by the optional mask and added to the heights in place;
// the curved noise times the mask is the node's "Mask" output. Dispatched
// per tile like the first pass; texels of invalid tiles keep both values.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 1, r32f) uniform readonly image2D noiseIn;
layout(binding = 2, r32f) uniform image2D terrain;
layout(binding = 3, r32f) uniform readonly image2D maskIn;
layout(binding = 4, r32f) uniform writeonly image2D maskOut;

uniform float u_heightMin;
uniform float u_heightMax;
uniform int u_maskEnabled;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

void main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(terrain);
    if (texel.x >= size.x || texel.y >= size.y) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, texel / max(u_tileSize, 1), 0).r < 0.5) return;

    float c = evaluateCurve(imageLoad(noiseIn, texel).r);
    float mapped = mix(u_heightMin, u_heightMax, c);
    float m = u_maskEnabled != 0 ? imageLoad(maskIn, texel).r : 1.0;
    imageStore(maskOut, texel, vec4(c * m, 0.0, 0.0, 0.0));
    float h = imageLoad(terrain, texel).r;
    imageStore(terrain, texel, vec4(h + mapped * m, 0.0, 0.0, 0.0));
}
