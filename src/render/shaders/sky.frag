#version 430 core
// Sky: three fixed light presets, or a simplified Rayleigh/Mie scattering
// model with stars at night, plus horizon haze from the height fog.
in vec2 v_ndc;

uniform mat4 u_invViewProj;
uniform vec3 u_lightDir;
uniform int u_lightPresetIndex;
uniform int u_atmosphereEnabled;
uniform int u_fogEnabled;
uniform vec3 u_fogColor;
uniform float u_fogDensity;
uniform vec3 u_lightColor;
uniform float u_lightIntensity;

out vec4 fragColor;

const float PI = 3.14159265;

float starHash(vec3 d) {
    vec3 cell = floor(d * 300.0);
    return fract(sin(dot(cell, vec3(12.9898, 78.233, 45.164))) * 43758.5453);
}

vec3 scatteringSky(vec3 d, float e, float sunDot) {
    const vec3 betaR = vec3(5.8e-6, 13.5e-6, 33.1e-6);
    const float betaM = 21e-6;
    const float HR = 8500.0;
    const float HM = 1200.0;
    const float g = 0.76;
    float cosTheta = dot(d, u_lightDir);
    float phaseR = 3.0 / (16.0 * PI) * (1.0 + cosTheta * cosTheta);
    float phaseM = (1.0 - g * g) / (4.0 * PI * pow(1.0 + g * g - 2.0 * g * cosTheta, 1.5));
    float depthR = exp(-2.0 * max(e, 0.0)) * HR;
    float depthM = exp(-4.0 * max(e, 0.0)) * HM;
    vec3 extinction = exp(-(betaR * depthR + betaM * depthM));
    vec3 inScatter = betaR * phaseR * depthR + betaM * phaseM * depthM;
    vec3 sun = u_lightColor * u_lightIntensity * 800.0;
    vec3 sky = sun * inScatter * extinction;
    sky += u_lightColor * pow(sunDot, 2048.0) * 3.0 + u_lightColor * pow(sunDot, 128.0) * 0.2;
    sky = sky / (sky + 1.0);
    if (u_lightDir.y < 0.1 && e > 0.05) {
        float night = smoothstep(0.1, -0.1, u_lightDir.y);
        float h = starHash(d);
        if (h > 0.995) sky += vec3(0.8, 0.85, 1.0) * (h - 0.995) * 200.0 * night;
    }
    return sky;
}

vec3 presetSky(vec3 d, float e, float t, float sunDot) {
    vec3 sky;
    if (u_lightPresetIndex == 1) {  // Sunset
        vec3 horizon = vec3(0.35, 0.15, 0.4);
        vec3 middle = vec3(0.15, 0.15, 0.45);
        vec3 zenith = vec3(0.05, 0.05, 0.2);
        sky = t < 0.2 ? mix(horizon, middle, t / 0.2) : mix(middle, zenith, (t - 0.2) / 0.8);
        vec3 warm = mix(vec3(0.8, 0.2, 0.25), vec3(1.0, 0.45, 0.1), 1.0 - smoothstep(0.0, 0.35, t));
        sky = mix(sky, warm, sunDot * sunDot * sunDot);
        sky += vec3(1.0, 0.6, 0.2) * pow(sunDot, 640.0) * 1.5 + vec3(1.0, 0.3, 0.05) * pow(sunDot, 60.0) * 0.25;
    } else if (u_lightPresetIndex == 2) {  // Night
        sky = mix(vec3(0.05, 0.05, 0.12), vec3(0.02, 0.02, 0.06), t);
        float h = starHash(d);
        if (h > 0.995 && e > 0.05) sky += vec3(0.8, 0.85, 1.0) * (h - 0.995) * 200.0;
        sky += vec3(0.15, 0.18, 0.25) * pow(sunDot, 1280.0);
    } else {  // Day
        sky = mix(vec3(0.65, 0.78, 0.95), vec3(0.25, 0.45, 0.85), t);
        sky += vec3(1.0, 0.95, 0.8) * pow(sunDot, 2560.0) * 2.0 + vec3(1.0, 0.95, 0.8) * pow(sunDot, 80.0) * 0.15;
    }
    return sky;
}

void main() {
    // The view ray through this pixel: from its near-plane point, which
    // lies on the ray from the eye, to its far-plane point. The far point
    // alone is only the direction from the origin, off by the eye's offset.
    vec4 farPoint = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
    vec4 nearPoint = u_invViewProj * vec4(v_ndc, -1.0, 1.0);
    vec3 d = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
    float e = d.y;
    float t = clamp(e, 0.0, 1.0);
    float sunDot = max(dot(d, u_lightDir), 0.0);

    vec3 sky = u_atmosphereEnabled != 0 ? scatteringSky(d, e, sunDot) : presetSky(d, e, t, sunDot);

    if (u_atmosphereEnabled != 0 && u_fogEnabled != 0 && u_fogDensity > 0.0) {
        float scale = clamp(u_fogDensity * 500.0, 0.0, 1.0);
        float amount = clamp(exp(-8.0 * max(e, 0.0) / max(scale, 0.01)) * scale, 0.0, 0.85);
        sky = mix(sky, u_fogColor, amount);
    }
    if (e < 0.0) sky *= max(1.0 + 0.5 * e, 0.0);
    fragColor = vec4(sky, 1.0);
}
