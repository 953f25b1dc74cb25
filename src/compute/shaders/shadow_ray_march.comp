#version 430 core
// Cast shadows: marches from each texel toward the light, one texel per step
// along the major axis, and marks the texel shadowed (0.0) as soon as the
// terrain rises above the ray; otherwise lit (1.0).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D heightmap;
layout(binding = 1, r32f) uniform writeonly image2D shadowMap;

uniform float u_lightAzimuth;    // degrees; 0 marches toward +y, 90 toward +x
uniform float u_lightElevation;  // degrees above the horizon
uniform vec2 u_terrainSize;      // world units
uniform int u_maxSteps;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(shadowMap);
    if (any(greaterThanEqual(p, size))) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, p / u_tileSize, 0).r < 0.5) return;

    // A light at or past the zenith casts no shadow; tan() there would be
    // huge or negative and shadow nearly everything.
    if (u_lightElevation >= 90.0) {
        imageStore(shadowMap, p, vec4(1.0, 0.0, 0.0, 0.0));
        return;
    }

    float h = imageLoad(heightmap, p).r;
    float az = radians(u_lightAzimuth);
    vec2 dir = vec2(sin(az), cos(az));
    vec2 stepDir = dir / max(abs(dir.x), abs(dir.y));
    vec2 texelSize = u_terrainSize / vec2(size);
    float rise = tan(radians(u_lightElevation)) * length(stepDir * texelSize);

    vec2 pos = vec2(p) + 0.5;
    float lit = 1.0;
    for (int i = 1; i <= u_maxSteps; ++i) {
        vec2 q = pos + stepDir * float(i);
        ivec2 s = ivec2(floor(q));
        if (any(lessThan(s, ivec2(0))) || any(greaterThanEqual(s, size))) break;
        if (imageLoad(heightmap, s).r > h + rise * float(i)) {
            lit = 0.0;
            break;
        }
    }
    imageStore(shadowMap, p, vec4(lit, 0.0, 0.0, 0.0));
}
