#version 430 core
// One invocation per column: its top, its east and south side levels and
// snow caps, and its skirts, each as one quad in its tile's range.
layout(local_size_x = 16, local_size_y = 16) in;

#include "voxel_emit_buffers.glsl"
#include "voxel_common.glsl"
#include "voxel_emit_common.glsl"

void main() {
    int x = int(gl_GlobalInvocationID.x), z = int(gl_GlobalInvocationID.y);
    if (x >= u_width || z >= u_height) return;
    uint t = tileOf(x, z);
    int i = z * u_width + x;
    float wx = float(x) - u_halfW, wz = float(z) - u_halfH;
    emitTop(t, wx, wx + 1.0, wz, topH8[i], topAO(x, z, roundedH[i]), ordinals[i]);
    emitEast(t, x, z);
    emitSouth(t, x, z);
    emitSkirts(t, x, z);
}
