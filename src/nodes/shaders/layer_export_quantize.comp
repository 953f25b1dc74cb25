#version 430 core
// A mask quantised to what a WorldPainter layer stores: BIT layers
// (u_maxValue 1) hold 1 where the mask is at least u_threshold, graded
// layers one of the levels 0, 1/maxValue, ..., 1 of their own range (a
// maxValue below 1 counts as 15, above 255 as 255: one byte per cell).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_maskIn;
layout(binding = 1, r32f) uniform writeonly image2D u_maskOut;

uniform int u_maxValue;
uniform float u_threshold;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_maskOut)))) return;
    float m = clamp(imageLoad(u_maskIn, p).r, 0.0, 1.0);
    float levels = float(u_maxValue < 1 ? 15 : min(u_maxValue, 255));
    float result = u_maxValue == 1 ? (m >= u_threshold ? 1.0 : 0.0) : round(m * levels) / levels;
    imageStore(u_maskOut, p, vec4(result, 0.0, 0.0, 0.0));
}
