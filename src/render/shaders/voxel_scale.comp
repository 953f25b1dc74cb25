#version 430 core
// Maps the x and z of a coarser level's vertices from reduced columns to
// world columns: x · stride − shift.
layout(local_size_x = 256) in;

layout(std430, binding = 0) buffer Vertices { uint verts[]; };

uniform uint u_vertexCount;
uniform int u_xzScale;
uniform int u_halfShiftX;
uniform int u_halfShiftZ;

#include "voxel_common.glsl"

void main() {
    uint v = gl_GlobalInvocationID.x;
    if (v >= u_vertexCount) return;
    uint w0 = verts[2u * v];
    int x = signExtendInt16(w0 & 0xFFFFu) * u_xzScale - u_halfShiftX;
    int z = signExtendInt16(w0 >> 16) * u_xzScale - u_halfShiftZ;
    verts[2u * v] = (uint(x) & 0xFFFFu) | ((uint(z) & 0xFFFFu) << 16);
}
