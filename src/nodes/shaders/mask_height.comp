#version 430 core
// Height band mask: 1 (switch) or the node's curve of the position within
// the band (any other type) for heights inside [u_minHeight, u_maxHeight],
// 0 outside; u_invert flips it. The curve function and its uniforms are
// inserted after the #version line.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_terrain;
layout(binding = 1, r32f) uniform writeonly image2D u_mask;

uniform float u_minHeight;
uniform float u_maxHeight;
uniform int u_invert;
uniform int u_type;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_terrain)))) return;
    float h = imageLoad(u_terrain, p).r;
    float m;
    if (h < u_minHeight || h > u_maxHeight)
        m = 0.0;
    else if (u_type == 0)
        m = 1.0;
    else
        m = evaluateCurve((h - u_minHeight) / max(u_maxHeight - u_minHeight, 0.0001));
    if (u_invert != 0) m = 1.0 - m;
    imageStore(u_mask, p, vec4(m, 0.0, 0.0, 0.0));
}
