#version 430 core
// Block terrain: vertices pulled from the packed vertex buffer by index.
layout(std430, binding = 0) readonly buffer BlockVertices { uvec2 blockVerts[]; };

uniform mat4 u_MVP;
uniform vec2 u_terrainSize;

out vec3 v_pos;
out vec2 v_uv;
out float v_ao;

void main() {
    uvec2 w = blockVerts[gl_VertexID];
    float x = float(int(w.x << 16) >> 16);
    float z = float(int(w.x) >> 16);
    float y = float(int(w.y << 16) >> 16) * 0.125;
    v_ao = float(w.y >> 24) / 85.0;
    v_pos = vec3(x, y, z);
    // The meshers place column i at i - floor(size / 2), so this maps every
    // block onto its own texel for odd sizes too.
    v_uv = (v_pos.xz + floor(u_terrainSize * 0.5)) / u_terrainSize;
    gl_Position = u_MVP * vec4(v_pos, 1.0);
}
