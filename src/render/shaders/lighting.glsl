// Lighting and height fog shared by the smooth terrain and the block terrain.
uniform vec3 u_lightColor;
uniform vec3 u_ambientColor;
uniform float u_lightIntensity;
uniform vec3 u_cameraPos;
uniform int u_fogEnabled;
uniform float u_fogDensity;
uniform float u_fogHeightFalloff;
uniform vec3 u_fogColor;
uniform float u_fogStartDistance;
uniform float u_fogMaxOpacity;
uniform float u_specularIntensity;
uniform float u_specularPower;
uniform float u_fresnelStrength;
uniform vec3 u_gradientAmbientSky;
uniform vec3 u_gradientAmbientGround;

// Specular strength of the ground by slope: flat ground is matte, steep
// rock shinier.
float terrainMaterialFactor(float slopeDegrees) {
    float s = slopeDegrees;
    if (s <= 20.0) return 0.05;
    if (s <= 35.0) return mix(0.05, 0.4, (s - 20.0) / 15.0);
    if (s <= 50.0) return mix(0.4, 0.7, (s - 35.0) / 15.0);
    return 0.7;
}

vec3 shadeSurface(vec3 baseColor, vec3 n, vec3 L, vec3 worldPos, float shadow, float ao,
                  float materialFactor, bool hasShadow, bool hasAO, bool hasSpecular) {
    bool hasAdvanced = hasShadow || hasAO;
    float NdotL = max(dot(n, L), 0.0);
    float up = 0.5 + 0.5 * n.y;

    vec3 ambient;
    if (hasSpecular)
        ambient = mix(u_gradientAmbientGround, u_gradientAmbientSky, up) * ao;
    else if (hasAdvanced)
        ambient = u_ambientColor * ao;
    else
        ambient = vec3(mix(0.08, 0.22, up));

    vec3 direct;
    if (hasAdvanced)
        direct = u_lightColor * NdotL * shadow * u_lightIntensity;
    else  // lit relative to a flat surface, so the relief reads at any sun angle
        direct = vec3(0.78 * clamp(0.75 + 1.5 * (dot(n, L) - L.y), 0.0, 1.0));

    vec3 color = baseColor * (ambient + direct);

    if (hasSpecular) {
        vec3 V = normalize(u_cameraPos - worldPos);
        vec3 H = normalize(L + V);
        float spec = pow(max(dot(n, H), 0.0), u_specularPower) * u_specularIntensity * materialFactor;
        color += u_lightColor * spec * shadow;
        float fresnel = pow(clamp(1.0 - max(dot(n, V), 0.0), 0.0, 1.0), 5.0);
        float rimMask = smoothstep(0.0, 0.3, NdotL) * shadow;
        color += u_lightColor * fresnel * u_fresnelStrength * rimMask * 0.3;
    }
    return color;
}

vec3 applyHeightFog(vec3 color, vec3 worldPos) {
    if (u_fogEnabled == 0) return color;
    vec3 toFrag = worldPos - u_cameraPos;
    float distanceFactor = max(length(toFrag) - u_fogStartDistance, 0.0);
    float heightFactor = 1.0;
    if (u_fogHeightFalloff > 0.0) {
        float a = u_fogHeightFalloff * toFrag.y;
        heightFactor = abs(a) > 0.001 ? (1.0 - exp(-a)) / a : 1.0 - 0.5 * a;
        heightFactor *= exp(-u_fogHeightFalloff * u_cameraPos.y);
    }
    float amount = clamp(1.0 - exp(-u_fogDensity * distanceFactor * heightFactor), 0.0, u_fogMaxOpacity);
    return mix(color, u_fogColor, amount);
}
