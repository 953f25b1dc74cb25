#version 430 core
// Smooth terrain: normals from the full-resolution height texture, the
// shared lighting model and height fog; mask mode shows the mask in grey.
in vec2 v_uv;
in vec3 v_worldPos;

uniform sampler2D u_heightTex;
uniform sampler2D u_shadowTex;
uniform sampler2D u_aoTex;
uniform sampler2D u_maskTex;
uniform sampler2D u_terrainColorTex;
uniform int u_shadowEnabled;
uniform int u_aoEnabled;
uniform int u_specularEnabled;
uniform int u_isMask;
uniform vec2 u_texSize;
uniform vec2 u_terrainSize;
uniform float u_lightAzimuth;
uniform float u_lightElevation;

#include "lighting.glsl"

out vec4 fragColor;

float heightAt(vec2 uv) { return texture(u_heightTex, clamp(uv, 0.0, 1.0)).r; }

void main() {
    if (u_isMask != 0) {
        float m = texture(u_maskTex, v_uv).r;
        fragColor = vec4(m, m, m, 1.0);
        return;
    }
    vec2 texel = 1.0 / u_texSize;
    float hL = heightAt(v_uv - vec2(texel.x, 0.0));
    float hR = heightAt(v_uv + vec2(texel.x, 0.0));
    float hT = heightAt(v_uv - vec2(0.0, texel.y));
    float hB = heightAt(v_uv + vec2(0.0, texel.y));
    vec3 n = normalize(cross(vec3(0.0, hB - hT, 2.0), vec3(2.0, hR - hL, 0.0)));

    float az = radians(u_lightAzimuth);
    float el = radians(u_lightElevation);
    vec3 L = normalize(vec3(cos(el) * sin(az), sin(el), cos(el) * cos(az)));

    float slope = degrees(acos(clamp(n.y, -1.0, 1.0)));
    vec3 baseColor = texture(u_terrainColorTex, v_uv).rgb;

    bool hasShadow = u_shadowEnabled != 0;
    bool hasAO = u_aoEnabled != 0;
    float shadow = hasShadow ? texture(u_shadowTex, v_uv).r : 1.0;
    float ao = hasAO ? texture(u_aoTex, v_uv).r : 1.0;

    vec3 color = shadeSurface(baseColor, n, L, v_worldPos, shadow, ao, terrainMaterialFactor(slope),
                              hasShadow, hasAO, u_specularEnabled != 0);
    fragColor = vec4(applyHeightFog(color, v_worldPos), 1.0);
}
