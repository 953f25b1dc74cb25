#version 330 core
// Heights as a map-like colour ramp: water blue, green, brown, grey, snow.
in vec2 vUV;

uniform sampler2D u_heightTex;
uniform float u_heightOffset;
uniform float u_invHeightScale;

out vec4 fragColor;

void main() {
    float h = texture(u_heightTex, vUV).r;
    float n = clamp((h - u_heightOffset) * u_invHeightScale, 0.0, 1.0);
    vec3 c;
    if (n < 0.3)
        c = mix(vec3(0.1, 0.2, 0.3), vec3(0.2, 0.4, 0.2), n / 0.3);
    else if (n < 0.6)
        c = mix(vec3(0.2, 0.4, 0.2), vec3(0.4, 0.35, 0.2), (n - 0.3) / 0.3);
    else if (n < 0.8)
        c = mix(vec3(0.4, 0.35, 0.2), vec3(0.5, 0.5, 0.5), (n - 0.6) / 0.2);
    else
        c = mix(vec3(0.5, 0.5, 0.5), vec3(0.9, 0.9, 0.9), (n - 0.8) / 0.2);
    fragColor = vec4(c, 1.0);
}
