#version 430 core
// Block terrain: flat face normals, per-vertex block occlusion, one colour
// per block column from the terrain colour texture, the shared lighting and
// height fog; mask mode shows the mask in grey.
in vec3 v_pos;
in vec2 v_uv;
in float v_ao;

uniform sampler2D u_shadowTex;
uniform sampler2D u_maskTex;
uniform sampler2D u_terrainColorTex;
uniform ivec2 u_terrainColorTexSize;
uniform int u_isMask;
uniform int u_shadowEnabled;
uniform int u_aoEnabled;
uniform int u_specularEnabled;
uniform vec2 u_terrainSize;
uniform vec3 u_lightDir;

#include "lighting.glsl"

out vec4 fragColor;

void main() {
    vec3 n = normalize(cross(dFdx(v_pos), dFdy(v_pos)));
    if (!gl_FrontFacing) n = -n;
    if (u_isMask != 0) {
        float m = texture(u_maskTex, v_uv).r;
        fragColor = vec4(m, m, m, 1.0);
        return;
    }
    // Side faces take the colour of the taller column they belong to: half
    // a texel back against their normal.
    ivec2 size = max(min(u_terrainColorTexSize, textureSize(u_terrainColorTex, 0)), ivec2(1));
    vec2 coord = v_uv;
    if (abs(n.y) < 0.5) coord -= n.xz * 0.5 / vec2(size);
    ivec2 texel = clamp(ivec2(floor(coord * vec2(size))), ivec2(0), size - 1);
    vec3 baseColor = texelFetch(u_terrainColorTex, texel, 0).rgb;

    bool hasShadow = u_shadowEnabled != 0;
    bool hasAO = u_aoEnabled != 0;
    float shadow = hasShadow ? texture(u_shadowTex, clamp(v_uv, 0.0, 1.0)).r : 1.0;
    float ao = hasAO ? smoothstep(0.0, 1.0, v_ao / 3.0) : 1.0;
    vec3 color = shadeSurface(baseColor, n, u_lightDir, v_pos, shadow, ao, 0.4, hasShadow, hasAO,
                              u_specularEnabled != 0);
    fragColor = vec4(applyHeightFog(color, v_pos), 1.0);
}
