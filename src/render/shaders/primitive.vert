#version 430 core
// A 2-D shape scaled and moved in editor coordinates.
layout(location = 0) in vec2 a_position;

uniform mat4 u_projection;
uniform vec2 u_offset;
uniform float u_scale;

void main() {
    vec2 pos = a_position * u_scale + u_offset;
    gl_Position = u_projection * vec4(pos, 0.0, 1.0);
}
