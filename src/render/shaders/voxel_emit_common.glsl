// Faces of block columns, shared by the two emit programs. Expects the
// buffers VertexOut, IndexOut, RoundedH, TopH8, Ordinal, TileOffsets and
// TileWriteCounters and the emit uniforms to be declared before it.

bool isSolid(int x, int z, int y) {
    return x >= 0 && z >= 0 && x < u_width && z < u_height && roundedH[z * u_width + x] > y;
}

// 3 unshaded … 0 darkest; never 1.
int cornerAO(bool s1, bool s2, bool d) {
    if (s1 && s2) return 0;
    return 3 - int(s1) - int(s2) - ((d && !s1 && !s2) ? 1 : 0);
}

int mcAO(ivec3 s1, ivec3 s2, ivec3 d) {
    if (u_computeAO == 0) return 3;
    return cornerAO(isSolid(s1.x, s1.y, s1.z), isSolid(s2.x, s2.y, s2.z), isSolid(d.x, d.y, d.z));
}

uint tileOf(int x, int z) { return uint((z / u_tileSize) * u_tilesX + x / u_tileSize); }

void writeVertex(uint v, vec2 xz, int y8, uint ordinal, int ao) {
    int ix = lround_glsl(xz.x), iz = lround_glsl(xz.y);
    verts[2u * v] = (uint(ix) & 0xFFFFu) | ((uint(iz) & 0xFFFFu) << 16);
    verts[2u * v + 1u] = (uint(y8) & 0xFFFFu) | ((ordinal & 0xFFu) << 16) | ((uint(ao * 85) & 0xFFu) << 24);
}

// Corners p[k] = (x, z) with heights y[k] in eighths, corner values a.
void emitQuad(uint t, vec2 p0, int y0, vec2 p1, int y1, vec2 p2, int y2, vec2 p3, int y3, ivec4 a,
              uint ordinal) {
    uint vb = tileOffsets[2u * t] + atomicAdd(writeCounters[t], 4u);
    uint ib = tileOffsets[2u * t + 1u] + atomicAdd(writeCounters[uint(u_tileCount) + t], 6u);
    writeVertex(vb, p0, y0, ordinal, a.x);
    writeVertex(vb + 1u, p1, y1, ordinal, a.y);
    writeVertex(vb + 2u, p2, y2, ordinal, a.z);
    writeVertex(vb + 3u, p3, y3, ordinal, a.w);
    if (a.x + a.z > a.y + a.w) {
        idx[ib] = vb; idx[ib + 1u] = vb + 2u; idx[ib + 2u] = vb + 1u;
        idx[ib + 3u] = vb; idx[ib + 4u] = vb + 3u; idx[ib + 5u] = vb + 2u;
    } else {
        idx[ib] = vb; idx[ib + 1u] = vb + 3u; idx[ib + 2u] = vb + 1u;
        idx[ib + 3u] = vb + 1u; idx[ib + 4u] = vb + 3u; idx[ib + 5u] = vb + 2u;
    }
}

// Corner values of a top face at rounded height h: NW, NE, SE, SW.
ivec4 topAO(int x, int z, int h) {
    int nw = mcAO(ivec3(x - 1, z, h), ivec3(x, z - 1, h), ivec3(x - 1, z - 1, h));
    int ne = mcAO(ivec3(x + 1, z, h), ivec3(x, z - 1, h), ivec3(x + 1, z - 1, h));
    int sw = mcAO(ivec3(x - 1, z, h), ivec3(x, z + 1, h), ivec3(x - 1, z + 1, h));
    int se = mcAO(ivec3(x + 1, z, h), ivec3(x, z + 1, h), ivec3(x + 1, z + 1, h));
    return ivec4(nw, ne, se, sw);
}

void emitTop(uint t, float wx0, float wx1, float wz, int t8, ivec4 a, uint ordinal) {
    emitQuad(t, vec2(wx0, wz), t8, vec2(wx1, wz), t8, vec2(wx1, wz + 1.0), t8, vec2(wx0, wz + 1.0), t8,
             a, ordinal);
}

// A face on the plane between column x and x + 1 from eighths lo to hi;
// o is the outside column, y the block level the corners are shaded at.
void emitSideX(uint t, int x, int z, int lo, int hi, bool east, int o, int y, uint ordinal) {
    float px = float(x) - u_halfW + 1.0, wz = float(z) - u_halfH;
    int bn = mcAO(ivec3(o, z, y - 1), ivec3(o, z - 1, y), ivec3(o, z - 1, y - 1));
    int tn = mcAO(ivec3(o, z, y + 1), ivec3(o, z - 1, y), ivec3(o, z - 1, y + 1));
    int bs = mcAO(ivec3(o, z, y - 1), ivec3(o, z + 1, y), ivec3(o, z + 1, y - 1));
    int ts = mcAO(ivec3(o, z, y + 1), ivec3(o, z + 1, y), ivec3(o, z + 1, y + 1));
    vec2 n = vec2(px, wz), s = vec2(px, wz + 1.0);
    if (east)
        emitQuad(t, n, lo, s, lo, s, hi, n, hi, ivec4(bn, bs, ts, tn), ordinal);
    else
        emitQuad(t, s, lo, n, lo, n, hi, s, hi, ivec4(bs, bn, tn, ts), ordinal);
}

void emitSideZ(uint t, int x, int z, int lo, int hi, bool south, int o, int y, uint ordinal) {
    float wx = float(x) - u_halfW, pz = float(z) - u_halfH + 1.0;
    int bw = mcAO(ivec3(x, o, y - 1), ivec3(x - 1, o, y), ivec3(x - 1, o, y - 1));
    int tw = mcAO(ivec3(x, o, y + 1), ivec3(x - 1, o, y), ivec3(x - 1, o, y + 1));
    int be = mcAO(ivec3(x, o, y - 1), ivec3(x + 1, o, y), ivec3(x + 1, o, y - 1));
    int te = mcAO(ivec3(x, o, y + 1), ivec3(x + 1, o, y), ivec3(x + 1, o, y + 1));
    vec2 w = vec2(wx, pz), e = vec2(wx + 1.0, pz);
    if (south)
        emitQuad(t, e, lo, w, lo, w, hi, e, hi, ivec4(be, bw, tw, te), ordinal);
    else
        emitQuad(t, w, lo, e, lo, e, hi, w, hi, ivec4(bw, be, te, tw), ordinal);
}

void emitEast(uint t, int x, int z) {
    if (x >= u_width - 1) return;
    int i = z * u_width + x;
    int h = roundedH[i], hE = roundedH[i + 1];
    bool east = h > hE;
    uint ord = east ? ordinals[i] : ordinals[i + 1];
    for (int y = min(h, hE); y < max(h, hE); ++y)
        emitSideX(t, x, z, 8 * y, 8 * y + 8, east, east ? x + 1 : x, y, ord);
    int m8 = 8 * max(h, hE);
    int capL = max(topH8[i], m8), capR = max(topH8[i + 1], m8);
    if (capL != capR) {
        bool ce = capL > capR;
        emitSideX(t, x, z, min(capL, capR), max(capL, capR), ce, ce ? x + 1 : x, max(h, hE),
                  ce ? ordinals[i] : ordinals[i + 1]);
    }
}

void emitSouth(uint t, int x, int z) {
    if (z >= u_height - 1) return;
    int i = z * u_width + x, j = i + u_width;
    int h = roundedH[i], hS = roundedH[j];
    bool south = h > hS;
    uint ord = south ? ordinals[i] : ordinals[j];
    for (int y = min(h, hS); y < max(h, hS); ++y)
        emitSideZ(t, x, z, 8 * y, 8 * y + 8, south, south ? z + 1 : z, y, ord);
    int m8 = 8 * max(h, hS);
    int capN = max(topH8[i], m8), capS = max(topH8[j], m8);
    if (capN != capS) {
        bool cs = capN > capS;
        emitSideZ(t, x, z, min(capN, capS), max(capN, capS), cs, cs ? z + 1 : z, max(h, hS),
                  cs ? ordinals[i] : ordinals[j]);
    }
}

void emitSkirts(uint t, int x, int z) {
    if (u_skirtDrop <= 0.0) return;
    int T = u_tileSize;
    int tx = x / T, tz = z / T;
    int lx = x - tx * T, lz = z - tz * T;
    int lastX = min(T, u_width - tx * T) - 1, lastZ = min(T, u_height - tz * T) - 1;
    int i = z * u_width + x;
    int t8 = topH8[i];
    int b8 = t8 - lround_glsl(8.0 * u_skirtDrop);
    uint ord = ordinals[i];
    float wx = float(x) - u_halfW, wz = float(z) - u_halfH;
    ivec4 lit = ivec4(3);
    if (lz == 0 && z > 0)
        emitQuad(t, vec2(wx + 1.0, wz), t8, vec2(wx, wz), t8, vec2(wx, wz), b8, vec2(wx + 1.0, wz), b8,
                 lit, ord);
    if (lz == lastZ && z < u_height - 1)
        emitQuad(t, vec2(wx, wz + 1.0), t8, vec2(wx + 1.0, wz + 1.0), t8, vec2(wx + 1.0, wz + 1.0), b8,
                 vec2(wx, wz + 1.0), b8, lit, ord);
    if (lx == 0 && x > 0)
        emitQuad(t, vec2(wx, wz), t8, vec2(wx, wz + 1.0), t8, vec2(wx, wz + 1.0), b8, vec2(wx, wz), b8,
                 lit, ord);
    if (lx == lastX && x < u_width - 1)
        emitQuad(t, vec2(wx + 1.0, wz + 1.0), t8, vec2(wx + 1.0, wz), t8, vec2(wx + 1.0, wz), b8,
                 vec2(wx + 1.0, wz + 1.0), b8, lit, ord);
}
