#version 430 core
// Slope mask: the slope angle of every texel (central differences, one
// texel is one block) mapped through the node's curve inside the window
// [u_minAngle, u_maxAngle], 0 outside it; optionally only slopes that rise
// toward u_dirAngle, fading out over u_dirFalloff degrees. The curve
// function and its uniforms are inserted after the #version line.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_terrain;
layout(binding = 1, r32f) uniform writeonly image2D u_mask;

uniform float u_minAngle;
uniform float u_maxAngle;
uniform int u_dirEnable;
uniform float u_dirAngle;
uniform float u_dirFalloff;

const float ANGLE_EPS = 0.001;

float heightAt(ivec2 q, ivec2 size) { return imageLoad(u_terrain, clamp(q, ivec2(0), size - 1)).r; }

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(u_terrain);
    if (any(greaterThanEqual(p, size))) return;

    float hL = heightAt(p + ivec2(-1, 0), size);
    float hR = heightAt(p + ivec2(1, 0), size);
    float hD = heightAt(p + ivec2(0, -1), size);
    float hU = heightAt(p + ivec2(0, 1), size);
    float dzdx = (hR - hL) * 0.5;
    float dzdy = (hU - hD) * 0.5;
    float slope = degrees(atan(length(vec2(dzdx, dzdy))));

    // GPU atan is only good to a few ulps: an exact 45-degree slope can come
    // out 0.0002 degrees low. Angles within ANGLE_EPS of the window count as
    // on its edge.
    if (slope < u_minAngle - ANGLE_EPS || slope > u_maxAngle + ANGLE_EPS) {
        imageStore(u_mask, p, vec4(0.0));
        return;
    }
    float t = clamp((slope - u_minAngle) / max(u_maxAngle - u_minAngle, 0.001), 0.0, 1.0);
    t = evaluateCurve(t);

    if (u_dirEnable != 0) {
        if (dzdx == 0.0 && dzdy == 0.0) {
            // Level ground faces no direction, so it never matches one.
            t = 0.0;
        } else {
            float aspect = mod(degrees(atan(dzdy, dzdx)) + 360.0, 360.0);
            float d = abs(mod(aspect - u_dirAngle + 180.0, 360.0) - 180.0);
            t *= 1.0 - smoothstep(0.0, max(u_dirFalloff, 0.001), d);
        }
    }
    imageStore(u_mask, p, vec4(t, 0.0, 0.0, 0.0));
}
