// Buffers and uniforms of the emit programs.
layout(std430, binding = 0) writeonly buffer VertexOut { uint verts[]; };
layout(std430, binding = 1) writeonly buffer IndexOut { uint idx[]; };
layout(std430, binding = 2) readonly buffer RoundedH { int roundedH[]; };
layout(std430, binding = 3) readonly buffer TopH8 { int topH8[]; };
layout(std430, binding = 5) readonly buffer Ordinal { uint ordinals[]; };
layout(std430, binding = 8) readonly buffer TileOffsets { uint tileOffsets[]; };
layout(std430, binding = 10) buffer TileWriteCounters { uint writeCounters[]; };

uniform int u_width;
uniform int u_height;
uniform int u_tileSize;
uniform int u_tilesX;
uniform int u_tileCount;
// Whole-block grid offsets, floor(size / 2): corners stay on whole blocks.
uniform float u_halfW;
uniform float u_halfH;
uniform int u_computeAO;
uniform float u_skirtDrop;
