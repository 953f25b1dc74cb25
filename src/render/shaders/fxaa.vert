#version 430 core
// Attribute-less full-screen triangle: (-1, -1), (3, -1), (-1, 3).
out vec2 v_uv;

void main() {
    float x = float(((gl_VertexID & 1) << 2) - 1);
    float y = float(((gl_VertexID & 2) << 1) - 1);
    v_uv = vec2(x, y) * 0.5 + 0.5;
    gl_Position = vec4(x, y, 0.0, 1.0);
}
