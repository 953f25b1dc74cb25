#version 430 core
// Grid vertex (u, v) displaced by the height texture.
layout(location = 0) in vec2 a_uv;

uniform sampler2D u_heightTex;
uniform vec2 u_terrainSize;
uniform mat4 u_MVP;

out vec2 v_uv;
out vec3 v_worldPos;

void main() {
    float h = texture(u_heightTex, a_uv).r;
    vec3 world = vec3((a_uv.x - 0.5) * u_terrainSize.x, h, (a_uv.y - 0.5) * u_terrainSize.y);
    v_uv = a_uv;
    v_worldPos = world;
    gl_Position = u_MVP * vec4(world, 1.0);
}
