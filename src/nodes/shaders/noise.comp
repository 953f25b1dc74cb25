#version 430 core
// Raw noise of the Noise node in [0, 1]: one of seven kinds summed over
// octaves, with an optional warp by the gradient of a height input and an
// optional slope filter that damps octaves where the accumulated noise is
// steep. Dispatched one tile at a time (the tile offset is added to the
// invocation index); texels of invalid tiles are left as they are.
//
// The hashes use integer arithmetic only (no sine hashing), so results do
// not depend on how precise the GPU's trigonometry is.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 1, r32f) uniform writeonly image2D noiseOut;
layout(binding = 2, r32f) uniform readonly image2D warpMap;

uniform int u_noiseType;
uniform uint u_seed;
uniform int u_octaves;
uniform float u_persistence;
uniform float u_lacunarity;
uniform float u_scale;
uniform int u_slopeFilter;
uniform float u_filterStrength;
uniform float u_ridgedOffset;
uniform float u_ridgedGain;
uniform float u_phasorFreq;
uniform float u_phasorOrient;
uniform float u_phasorBandwidth;
uniform int u_phasorRadius;
uniform float u_gaborBandwidth;
uniform float u_gaborOrient;
uniform float u_gaborFreq;
uniform float u_gaborAniso;
uniform int u_gaborImpulses;
uniform int u_gaborRadius;
uniform int u_voronoiSubtype;
uniform float u_voronoiJitter;
uniform int u_warpEnabled;
uniform int u_tileOffsetX;
uniform int u_tileOffsetY;
uniform sampler2D u_validTilesTex;
uniform int u_tileSize;
uniform int u_hasValidTiles;

const float TWO_PI = 6.28318530718;
const float INV_UINT_MAX = 1.0 / 4294967295.0;

uvec2 floorToUint(vec2 p) { return uvec2(ivec2(floor(p))); }

vec2 hash2(vec2 p) {
    uvec2 q = floorToUint(p);
    q.x = q.x * 1597334673u + u_seed;
    q.y = q.y * 3812015801u + u_seed;
    q.x += q.y * 1013904223u;
    q.y += q.x * 1013904223u;
    q.x ^= q.x >> 16u;
    q.y ^= q.y >> 16u;
    q.x += q.y * 1013904223u;
    q.y += q.x * 1013904223u;
    return vec2(q) * INV_UINT_MAX;
}

float hash1(vec2 p) {
    uvec2 q = floorToUint(p) * uvec2(1597334673u, 3812015801u) + u_seed;
    uint n = q.x ^ q.y;
    n = n * 1597334673u;
    n ^= n >> 16u;
    return float(n) * INV_UINT_MAX;
}

vec3 mod289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 mod289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec3 permute(vec3 x) { return mod289((x * 34.0 + 10.0) * x + float(u_seed)); }
vec4 permute(vec4 x) { return mod289((x * 34.0 + 10.0) * x + float(u_seed)); }
vec4 taylorInvSqrt(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }
vec2 fade(vec2 t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

float perlinNoise(vec2 P) {
    vec4 Pi = floor(P.xyxy) + vec4(0.0, 0.0, 1.0, 1.0);
    vec4 Pf = fract(P.xyxy) - vec4(0.0, 0.0, 1.0, 1.0);
    Pi = mod289(Pi);
    vec4 ix = Pi.xzxz;
    vec4 iy = Pi.yyww;
    vec4 fx = Pf.xzxz;
    vec4 fy = Pf.yyww;
    vec4 i = permute(permute(ix) + iy);
    vec4 gx = fract(i * (1.0 / 41.0)) * 2.0 - 1.0;
    vec4 gy = abs(gx) - 0.5;
    vec4 tx = floor(gx + 0.5);
    gx = gx - tx;
    vec2 g00 = vec2(gx.x, gy.x);
    vec2 g10 = vec2(gx.y, gy.y);
    vec2 g01 = vec2(gx.z, gy.z);
    vec2 g11 = vec2(gx.w, gy.w);
    vec4 norm = taylorInvSqrt(vec4(dot(g00, g00), dot(g01, g01), dot(g10, g10), dot(g11, g11)));
    g00 *= norm.x;
    g01 *= norm.y;
    g10 *= norm.z;
    g11 *= norm.w;
    float n00 = dot(g00, vec2(fx.x, fy.x));
    float n10 = dot(g10, vec2(fx.y, fy.y));
    float n01 = dot(g01, vec2(fx.z, fy.z));
    float n11 = dot(g11, vec2(fx.w, fy.w));
    vec2 f = fade(Pf.xy);
    vec2 nx = mix(vec2(n00, n01), vec2(n10, n11), f.x);
    return 2.3 * mix(nx.x, nx.y, f.y);
}

float simplexNoise(vec2 P) {
    const vec4 C = vec4(0.211324865405187, 0.366025403784439, -0.577350269189626, 0.024390243902439);
    vec2 i = floor(P + dot(P, C.yy));
    vec2 x0 = P - i + dot(i, C.xx);
    vec2 i1 = (x0.x > x0.y) ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 x1 = x0 + C.xx - i1;
    vec2 x2 = x0 + C.zz;
    i = i - floor(i * (1.0 / 289.0)) * 289.0;
    vec3 p = permute(permute(i.y + vec3(0.0, i1.y, 1.0)) + i.x + vec3(0.0, i1.x, 1.0));
    vec3 m = max(0.5 - vec3(dot(x0, x0), dot(x1, x1), dot(x2, x2)), 0.0);
    m = m * m;
    m = m * m;
    vec3 x = 2.0 * fract(p * C.www) - 1.0;
    vec3 h = abs(x) - 0.5;
    vec3 ox = floor(x + 0.5);
    vec3 a0 = x - ox;
    m *= 1.79284291400159 - 0.85373472095314 * (a0 * a0 + h * h);
    vec3 g = vec3(a0.x * x0.x + h.x * x0.y, a0.y * x1.x + h.y * x1.y, a0.z * x2.x + h.z * x2.y);
    return 130.0 * dot(m, g);
}

// The window fades a kernel out over the last texel of the search reach,
// so that cells beyond the searched ring never pop in.
float reachWindow(float r, float reach) { return 1.0 - smoothstep(reach - 1.0, reach, r); }

float phasorNoise(vec2 P) {
    float theta = radians(u_phasorOrient);
    vec2 d = vec2(cos(theta), sin(theta));
    int R = u_phasorRadius;
    float reach = float(R) + 0.5;
    float b = u_phasorBandwidth;
    vec2 base = floor(P);
    float sum = 0.0;
    float weight = 0.0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            vec2 cell = base + vec2(dx, dy);
            vec2 kernel = cell + hash2(cell);
            vec2 diff = P - kernel;
            float r = length(diff);
            float envelope = exp(-b * b * r * r) * reachWindow(r, reach);
            sum += envelope * cos(TWO_PI * u_phasorFreq * dot(diff, d));
            weight += envelope;
        }
    }
    return sum / max(weight, 0.001);
}

float ridgedNoise(vec2 P) {
    float o = u_ridgedOffset;
    float n = o - abs(perlinNoise(P));
    n = n * n;
    return n / max(max(o * o, (o - 1.0) * (o - 1.0)), 0.001);
}

float billowNoise(vec2 P) { return abs(perlinNoise(P)) * 2.0 - 1.0; }

float gaborNoise(vec2 P) {
    float theta = radians(u_gaborOrient);
    float c = cos(theta);
    float s = sin(theta);
    vec2 d = vec2(c, s);
    int R = u_gaborRadius;
    float reach = float(R) + 0.5;
    float sx = u_gaborBandwidth;
    float sy = mix(sx, 0.2 * sx, u_gaborAniso);
    float ix = 1.0 / max(sx * sx, 1e-6);
    float iy = 1.0 / max(sy * sy, 1e-6);
    vec2 base = floor(P);
    float sum = 0.0;
    float weight = 0.0;
    for (int dy = -R; dy <= R; ++dy) {
        for (int dx = -R; dx <= R; ++dx) {
            vec2 cell = base + vec2(dx, dy);
            for (int k = 0; k < u_gaborImpulses; ++k) {
                float fk = float(k);
                vec2 position = cell + hash2(cell + vec2(0.31 * fk, 0.17 * fk));
                float phase = hash1(cell + vec2(0.73 * fk, 0.91 * fk));
                vec2 diff = P - position;
                float window = reachWindow(length(diff), reach);
                float u = c * diff.x + s * diff.y;
                float v = -s * diff.x + c * diff.y;
                float g = exp(-0.5 * (u * u * ix + v * v * iy)) * window;
                sum += g * cos(TWO_PI * (u_gaborFreq * dot(diff, d) + TWO_PI * phase));
                weight += g;
            }
        }
    }
    return sum / max(weight, 0.001);
}

float voronoiNoise(vec2 P) {
    vec2 base = floor(P);
    vec2 f = fract(P);
    float d1 = 8.0;
    float d2 = 8.0;
    float h = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 o = vec2(dx, dy);
            vec2 point = hash2(base + o) * u_voronoiJitter;
            vec2 r = o + point - f;
            float e = dot(r, r);
            if (e < d1) {
                d2 = d1;
                d1 = e;
                h = hash1(base + o);
            } else if (e < d2) {
                d2 = e;
            }
        }
    }
    d1 = sqrt(d1);
    d2 = sqrt(d2);
    float k = sqrt(0.5) + sqrt(0.5) * u_voronoiJitter;
    if (u_voronoiSubtype == 0) return d1 / k;
    if (u_voronoiSubtype == 1) return d2 / (1.5 * k);
    if (u_voronoiSubtype == 3) return h;
    return (d2 - d1) / (0.5 * k);  // F2-F1, and Edge
}

float sampleNoise(vec2 P) {
    switch (u_noiseType) {
        case 0: return perlinNoise(P);
        case 1: return simplexNoise(P);
        case 2: return phasorNoise(P);
        case 3: return ridgedNoise(P);
        case 4: return billowNoise(P);
        case 5: return gaborNoise(P);
        default: return voronoiNoise(P);
    }
}

float applySlopeFilter(float x) {
    float k = u_filterStrength;
    if (u_slopeFilter == 1) return 1.0 / (1.0 + x * k);
    if (u_slopeFilter == 2) return exp(-(x * k) * (x * k));
    if (u_slopeFilter == 3) {
        float t = clamp(x * k, 0.0, 1.0);
        return 1.0 - t * t * (3.0 - 2.0 * t);
    }
    return 1.0;
}

void main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy) + ivec2(u_tileOffsetX, u_tileOffsetY);
    ivec2 size = imageSize(noiseOut);
    if (texel.x >= size.x || texel.y >= size.y) return;
    if (u_hasValidTiles != 0 && texelFetch(u_validTilesTex, texel / max(u_tileSize, 1), 0).r < 0.5) return;

    vec2 s = vec2(texel) / u_scale;
    if (u_warpEnabled != 0) {
        ivec2 wsize = imageSize(warpMap);
        ivec2 c = clamp(texel, ivec2(1), max(wsize - 2, ivec2(1)));
        vec2 g = vec2(imageLoad(warpMap, c + ivec2(1, 0)).r - imageLoad(warpMap, c - ivec2(1, 0)).r,
                      imageLoad(warpMap, c + ivec2(0, 1)).r - imageLoad(warpMap, c - ivec2(0, 1)).r) * 0.5;
        s += g / u_scale;
    }

    // Kinds whose raw value is signed (about [-1, 1]) are shifted to [0, 1];
    // Ridged and Voronoi (and any kind out of range, sampled as Voronoi) are not.
    bool signedKind = u_noiseType >= 0 && u_noiseType <= 5 && u_noiseType != 3;
    // The slope-filter path shifts every kind but Ridged and Voronoi by
    // number, so an out-of-range kind (sampled as Voronoi) is shifted there.
    bool shiftForFilter = u_noiseType != 3 && u_noiseType != 6;
    float a = 1.0;
    float f = 1.0;
    float sum = 0.0;
    float total = 0.0;
    vec2 G = vec2(0.0);
    float w = 1.0;
    float e = (u_scale / 1000.0) / u_scale;
    float stepLen = max(e * u_scale, 0.001);
    for (int i = 0; i < u_octaves; ++i) {
        if (u_slopeFilter != 0) {
            float v = sampleNoise(s * f) * a;
            float vx = sampleNoise((s + vec2(e, 0.0)) * f) * a;
            float vy = sampleNoise((s + vec2(0.0, e)) * f) * a;
            float u = v, ux = vx, uy = vy;
            if (shiftForFilter) {
                u = v * 0.5 + 0.25 * a;
                ux = vx * 0.5 + 0.25 * a;
                uy = vy * 0.5 + 0.25 * a;
            }
            G.x += (ux - u) / stepLen;
            G.y += (uy - u) / stepLen;
            sum += u * applySlopeFilter(length(G)) * 2.0 - 0.5 * a;
        } else {
            float n = sampleNoise(s * f);
            if (u_noiseType == 3) {
                n *= w;
                w = clamp(n * u_ridgedGain, 0.0, 1.0);
            }
            sum += n * a;
        }
        total += a;
        a *= u_persistence;
        f *= u_lacunarity;
    }
    sum /= max(total, 0.001);
    if (signedKind) sum = sum * 0.5 + 0.5;
    imageStore(noiseOut, texel, vec4(clamp(sum, 0.0, 1.0), 0.0, 0.0, 0.0));
}
