#version 430 core
// Hydraulic erosion: one invocation is one water particle. It starts at a
// random position, accelerates down the surface normal, erodes while it can
// carry more than it holds, deposits when it holds too much, evaporates and
// dies at the map's edge, on an invalid tile, below the volume threshold or
// after its last step. Bedrock, loose sediment and the flow counter are
// fixed-point integer images changed only by atomic additions, so thousands
// of particles can work on them at once.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0, r32i) uniform coherent iimage2D terrainMap;
layout(binding = 1, r32i) uniform coherent iimage2D sedimentMap;
layout(binding = 2, r32i) uniform coherent iimage2D flowMap;
layout(binding = 3, r32f) uniform readonly image2D hardnessMap;
layout(binding = 4, r32f) uniform readonly image2D rainMap;
uniform sampler2D u_validTilesTex;

uniform float u_mapWidth;
uniform float u_mapHeight;
uniform float u_acceleration;
uniform float u_density;
uniform float u_friction;
uniform float u_capacity;
uniform float u_erosionRate;
uniform float u_depositionRate;
uniform uint u_spawnCount;
uniform int u_lifetime;
uniform float u_randomSeed;
uniform float u_volumeThreshold;
uniform int u_speedDependent;
uniform int u_hasHardnessMask;
uniform int u_hasRainMask;
uniform int u_tileSize;
uniform int u_hasValidTiles;

const float HEIGHT_SCALE = 10000.0;
const float ACCUMULATION_SCALE = 100.0;
const float SQRT2 = 1.4142135623730951;
const float INV_SQRT2 = 0.7071067811865476;

uint hash(uint x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

float randf(inout uint state) {
    state = hash(state);
    return float(state) * 2.3283064365386963e-10;
}

bool isValidTile(vec2 p) {
    if (u_hasValidTiles == 0) return true;
    ivec2 tile = ivec2(p) / max(u_tileSize, 1);
    return texelFetch(u_validTilesTex, tile, 0).r > 0.5;
}

float readTotalHeight(ivec2 p) {
    return float(imageLoad(terrainMap, p).r) / HEIGHT_SCALE + float(imageLoad(sedimentMap, p).r) / HEIGHT_SCALE;
}

float neighbourHeight(ivec2 q, float hC) { return isValidTile(vec2(q)) ? readTotalHeight(q) : hC; }

vec3 surfaceNormal(ivec2 p, ivec2 size, out float hC, out float sC) {
    int xr = min(p.x + 1, size.x - 1), xl = max(p.x - 1, 0);
    int yb = min(p.y + 1, size.y - 1), yt = max(p.y - 1, 0);
    sC = float(imageLoad(sedimentMap, p).r) / HEIGHT_SCALE;
    hC = float(imageLoad(terrainMap, p).r) / HEIGHT_SCALE + sC;
    float hR = neighbourHeight(ivec2(xr, p.y), hC);
    float hL = neighbourHeight(ivec2(xl, p.y), hC);
    float hB = neighbourHeight(ivec2(p.x, yb), hC);
    float hT = neighbourHeight(ivec2(p.x, yt), hC);
    float hRB = neighbourHeight(ivec2(xr, yb), hC);
    float hRT = neighbourHeight(ivec2(xr, yt), hC);
    float hLB = neighbourHeight(ivec2(xl, yb), hC);
    float hLT = neighbourHeight(ivec2(xl, yt), hC);
    float a = u_acceleration;
    vec3 n = 0.15 * (vec3(a * (hC - hR), 1.0, 0.0) + vec3(a * (hL - hC), 1.0, 0.0) +
                     vec3(0.0, 1.0, a * (hC - hB)) + vec3(0.0, 1.0, a * (hT - hC)));
    float d1 = a * (hC - hRB) * INV_SQRT2;
    float d2 = a * (hC - hRT) * INV_SQRT2;
    float d3 = a * (hC - hLB) * INV_SQRT2;
    float d4 = a * (hC - hLT) * INV_SQRT2;
    n += 0.1 * (vec3(d1, SQRT2, d1) + vec3(d2, SQRT2, -d2) + vec3(-d3, SQRT2, d3) + vec3(-d4, SQRT2, -d4));
    return normalize(n);
}

void main() {
    uint index = gl_GlobalInvocationID.x;
    if (index >= u_spawnCount) return;

    ivec2 size = ivec2(int(u_mapWidth), int(u_mapHeight));
    vec2 last = vec2(u_mapWidth - 1.0, u_mapHeight - 1.0);
    // Late iterations scale their seed past the 32-bit range; it wraps as
    // unsigned arithmetic would. A plain conversion of such a float is
    // undefined and in practice gives one saturated seed, so every later
    // iteration would drop its particles on the same spots.
    float scaledSeed = u_randomSeed * 12345.0;
    scaledSeed -= 4294967296.0 * floor(scaledSeed / 4294967296.0);
    uint state = hash(uint(scaledSeed) + index * 67890u);
    float x = randf(state) * (u_mapWidth - 1.0);
    float y = randf(state) * (u_mapHeight - 1.0);
    if (!isValidTile(vec2(x, y))) return;
    if (u_hasRainMask == 1) {
        ivec2 spawn = ivec2(round(clamp(vec2(x, y), vec2(0.0), last)));
        if (imageLoad(rainMap, spawn).r <= 0.5) return;
    }

    float evaporation = (1.0 - u_volumeThreshold) / float(u_lifetime);
    vec2 location = vec2(x, y);
    vec2 speed = vec2(0.0);
    float volume = 1.0;
    float carried = 0.0;

    for (int step = 0; step < u_lifetime; ++step) {
        ivec2 ip = ivec2(round(clamp(location, vec2(0.0), last)));
        if (u_hasValidTiles != 0 && !isValidTile(vec2(ip))) break;

        float hC, sC;
        vec3 n = surfaceNormal(ip, size, hC, sC);
        speed += vec2(n.x, n.z) / (volume * u_density);
        location += speed;
        speed *= (1.0 - u_friction);

        ivec2 r = ivec2(round(location));
        if (r.x < 0 || r.y < 0 || r.x >= size.x - 1 || r.y >= size.y - 1 || !isValidTile(vec2(r))) break;

        float heightDiff = hC - readTotalHeight(r);
        float v = length(speed);

        int f = u_speedDependent == 1 ? int(round(volume * v * ACCUMULATION_SCALE))
                                      : int(round(volume * ACCUMULATION_SCALE));
        if (f > 0) imageAtomicAdd(flowMap, ip, f);

        float capacity;
        if (u_speedDependent == 1) {
            // A particle at rest carries nothing (heightDiff / 0 is no capacity).
            capacity = v > 0.0 ? max(0.0, min(volume * heightDiff * v * u_capacity, heightDiff / v)) : 0.0;
        } else {
            capacity = max(0.0, volume * heightDiff * u_capacity);
        }
        float diff = capacity - carried;

        if (diff > 0.0) {
            float total = diff * u_erosionRate * volume;
            float e1 = min(total, max(0.0, sC));
            if (e1 > 0.0) imageAtomicAdd(sedimentMap, ip, -int(round(e1 * HEIGHT_SCALE)));
            float rest = total - e1;
            float e2 = 0.0;
            if (rest > 0.0) {
                float hardness = u_hasHardnessMask == 1 ? clamp(imageLoad(hardnessMap, ip).r, 0.0, 1.0) : 0.0;
                e2 = rest * (1.0 - hardness);
                if (e2 > 0.0) imageAtomicAdd(terrainMap, ip, -int(round(e2 * HEIGHT_SCALE)));
            }
            carried += e1 + e2;
        } else {
            float deposit = min(-diff * u_depositionRate * volume, carried);
            if (deposit > 0.0) imageAtomicAdd(sedimentMap, ip, int(round(deposit * HEIGHT_SCALE)));
            carried -= deposit;
        }

        volume -= evaporation;
        if (volume < u_volumeThreshold) break;
    }
}
