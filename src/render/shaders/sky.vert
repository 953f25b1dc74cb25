#version 430 core
// Full-screen quad at the far plane.
layout(location = 0) in vec2 a_pos;
out vec2 v_ndc;

void main() {
    v_ndc = a_pos;
    gl_Position = vec4(a_pos, 1.0, 1.0);
}
