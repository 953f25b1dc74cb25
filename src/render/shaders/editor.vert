#version 330 core
// A rectangle placed in pixels of the target (y counts down from the top).
layout(location = 0) in vec2 aPos;

uniform vec2 u_screenSize;
uniform vec2 u_pos;
uniform vec2 u_size;

out vec2 vUV;

void main() {
    vec2 posPx = u_pos + aPos * u_size;
    gl_Position = vec4(posPx.x / u_screenSize.x * 2.0 - 1.0, 1.0 - posPx.y / u_screenSize.y * 2.0,
                       0.0, 1.0);
    vUV = aPos;
}
