// Block terrain drawing: CPU meshes uploaded into buffers the renderer owns,
// GPU meshes adopted from the GPU mesher, one indirect multi-draw per frame
// with per-tile frustum culling and, for multi-level meshes, a level of
// detail per tile from its projected size.
#include "app/core/logger.h"
#include "render/camera.h"
#include "render/renderer.h"

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace orvane {
namespace {

// Keeps one block mesh at a time and draws it with a single indirect call. An upload or bind
// method first drops the previous mesh, then fills the tile and command lists, and finishBlockMesh
// creates the indirect buffer and asks for a new cull. renderVoxels rewrites the commands only
// when the view or viewport changed, then draws. Tile i and command i describe the same tile, and
// with several levels slot i must mean the same tile in each of them. ownsBlockBuffers_ decides
// whether the vertex and index buffers are deleted or merely forgotten. Vertices are read from a
// storage buffer, so the vertex array carries just the index buffer.
constexpr float kPi = 3.14159265358979323846f;
constexpr GLenum kUShort = GL_UNSIGNED_SHORT;
constexpr GLenum kUInt = GL_UNSIGNED_INT;

// Leaves the given unit active, so a later glBindTexture acts on that unit.
void bindUnit(int unit, unsigned tex) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, tex);
}

glm::vec3 toVec3(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// Replaces the whole store on each call, so its size follows the list. An empty list gives an
// empty store.
void uploadCommands(unsigned buffer, const std::vector<DrawElementsIndirectCommand>& commands) {
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffer);
    glBufferData(GL_DRAW_INDIRECT_BUFFER,
                 static_cast<GLsizeiptr>(commands.size() * sizeof(DrawElementsIndirectCommand)),
                 commands.empty() ? nullptr : commands.data(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
}

}  // namespace

// Exact comparison without a tolerance: the slightest camera movement counts as a change.
bool vec4Differs(const glm::vec4& a, const glm::vec4& b) {
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i])) return true;  // a NaN compares unequal
    return false;
}

// The limits are exclusive: exactly 2.0 gives level 1, 1.0 gives level 2 and 0.5 gives level 3.
// Infinity gives level 0, and a NaN fails each test and gives level 3.
int voxelLodForPixelSize(float r) {
    if (r > 2.0f) return 0;
    if (r > 1.0f) return 1;
    if (r > 0.5f) return 2;
    return 3;
}

// Light reset used before adopting GPU buffers. It leaves drawTiles_, commands_ and the counts
// alone because the bind methods overwrite them right after. Buffers that are not owned are only
// forgotten, since their owner still uses the names.
void Renderer::dropBlockObjects() {
    if (blockVao_) glDeleteVertexArrays(1, &blockVao_);
    blockVao_ = 0;
    if (indirectBuffer_) glDeleteBuffers(1, &indirectBuffer_);
    indirectBuffer_ = 0;
    if (ownsBlockBuffers_) {
        if (blockVertexBuffer_) glDeleteBuffers(1, &blockVertexBuffer_);
        if (blockIndexBuffer_) glDeleteBuffers(1, &blockIndexBuffer_);
    }
    blockVertexBuffer_ = blockIndexBuffer_ = 0;
    multiLevel_ = false;
    // The multi-level bind appends to these lists, so tiles left from the previous mesh would be
    // drawn along with the new ones.
    levels_.fill(VoxelLodDrawList{});
}

// Binds the block vertex array (made on first use) with the index buffer
// attached. The element-array binding is state of the bound vertex array, so
// the index buffer is only ever bound, filled and drawn from with this vertex
// array bound: a strict core-profile driver keeps no element-array binding
// without one. The caller unbinds the vertex array, never the index buffer
// while it is bound (that would detach the indices).
void Renderer::bindBlockVertexArray() {
    if (!blockVao_) glGenVertexArrays(1, &blockVao_);
    glBindVertexArray(blockVao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, blockIndexBuffer_);
}

// Indirect buffer with the commands and the vertex array recording the
// index buffer; the next draw re-culls.
void Renderer::finishBlockMesh(const std::vector<DrawElementsIndirectCommand>& commands) {
    // Both reset methods zero indirectBuffer_ and one of them runs before each call to this
    // method, so no live name is overwritten. blockIndexBuffer_ must already be set, as the vertex
    // array records it below.
    glGenBuffers(1, &indirectBuffer_);
    uploadCommands(indirectBuffer_, commands);
    bindBlockVertexArray();
    glBindVertexArray(0);
    reCull_ = true;
}

// Full reset to having no mesh, after which renderVoxels returns early because blockVao_ is 0.
// Unlike dropBlockObjects it also empties the lists and counts, waits for the GPU and shrinks the
// stores before deleting them. It can be called when nothing is loaded.
void Renderer::clearVoxelMesh() {
    drawTiles_.clear();
    commands_.clear();
    blockIndexCount_ = 0;
    blockVertexCount_ = 0;
    reCull_ = true;
    lastViewProj_ = glm::mat4(0.0f);
    lastCullViewport_ = {0, 0};
    multiLevel_ = false;
    levels_.fill(VoxelLodDrawList{});
    if (blockVao_ || indirectBuffer_ || blockVertexBuffer_ || blockIndexBuffer_) {
        // Waits until the draws already submitted have finished with these buffers before their
        // storage is taken away.
        glFinish();
        logInfo("clearVoxelMesh: VAO=" + std::to_string(blockVao_) + " IndirectBO=" +
                std::to_string(indirectBuffer_) + " SSBO=" + std::to_string(blockVertexBuffer_) +
                " EBO=" + std::to_string(blockIndexBuffer_) + " owns=" + (ownsBlockBuffers_ ? "1" : "0"));
    }
    if (blockVao_) glDeleteVertexArrays(1, &blockVao_);
    blockVao_ = 0;
    if (indirectBuffer_) {
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer_);
        // Giving the buffer a zero-sized store lets go of its memory before the name itself is
        // deleted. The owned vertex and index buffers below are treated the same way.
        glBufferData(GL_DRAW_INDIRECT_BUFFER, 0, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        glDeleteBuffers(1, &indirectBuffer_);
        indirectBuffer_ = 0;
    }
    if (ownsBlockBuffers_) {
        if (blockVertexBuffer_) {
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockVertexBuffer_);
            glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
            glDeleteBuffers(1, &blockVertexBuffer_);
        }
        if (blockIndexBuffer_) {
            // The index buffer is bound to a copy target here because the element-array binding
            // belongs to a vertex array, and that was deleted above.
            glBindBuffer(GL_COPY_WRITE_BUFFER, blockIndexBuffer_);
            glBufferData(GL_COPY_WRITE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
            glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
            glDeleteBuffers(1, &blockIndexBuffer_);
        }
    }
    blockVertexBuffer_ = blockIndexBuffer_ = 0;
    // Set only after the deletions, which needed the old value. Adopted buffers have just been
    // forgotten, and the next CPU upload will create its own.
    ownsBlockBuffers_ = true;
}

void Renderer::uploadVoxelMesh(const VoxelMesh& mesh) {
    if (mesh.indexCount <= 0) {
        clearVoxelMesh();
        return;
    }
    clearVoxelMesh();
    // Sizes come from the arrays themselves, so a record whose counts
    // disagree with its arrays cannot make the copy read past them.
    size_t totalVerts = 0, totalIndices = 0, largestTile = 0;
    for (const VoxelTileMesh& t : mesh.tiles) {
        // A vertex is two 32-bit words, 8 bytes. The division drops an odd word at the end: 7
        // words count as 3 vertices.
        totalVerts += t.vertexWords.size() / 2;
        totalIndices += t.indices.size();
        largestTile = std::max(largestTile, t.vertexWords.size() / 2);
    }
    // Index positions, counts and base vertices are narrowed to int32_t below, so larger totals
    // are refused. The previous mesh is already gone by then, and nothing is drawn until the next
    // successful upload.
    if (totalVerts > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
        totalIndices > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        logError("Renderer: voxel mesh too large to upload (" + std::to_string(totalVerts) + " verts)");
        return;
    }
    if (totalIndices == 0) return;
    // Indices count from the start of their own tile, so the largest tile decides, not the total.
    // With 65535 vertices the highest index is 65534, which fits 16 bits. The single draw call
    // takes one index type, so one larger tile moves the whole mesh to 32 bits.
    const bool small = largestTile <= 65535;
    indexType_ = small ? kUShort : kUInt;
    ownsBlockBuffers_ = true;

    std::vector<uint32_t> words;
    words.reserve(totalVerts * 2);
    std::vector<uint16_t> idx16;
    std::vector<uint32_t> idx32;
    if (small)
        idx16.reserve(totalIndices);
    else
        idx32.reserve(totalIndices);
    std::vector<DrawElementsIndirectCommand> commands;
    drawTiles_.clear();
    size_t vertsBefore = 0, indicesBefore = 0;
    for (const VoxelTileMesh& t : mesh.tiles) {
        const size_t tileVerts = t.vertexWords.size() / 2;
        // Copies whole vertices only. An odd word let through here would shift the vertices of all
        // later tiles.
        words.insert(words.end(), t.vertexWords.begin(), t.vertexWords.begin() + 2 * tileVerts);
        // Small indices stay local to the tile and the command's base vertex shifts them; large
        // ones are shifted here and get base 0. For a tile that follows 1000 vertices, index 5 is
        // stored as 5 with base 1000, or as 1005 with base 0. Both address vertex 1005.
        if (small)
            for (uint32_t i : t.indices) idx16.push_back(static_cast<uint16_t>(i));
        else
            for (uint32_t i : t.indices) idx32.push_back(i + static_cast<uint32_t>(vertsBefore));
        VoxelDrawTile d;
        d.firstIndex = static_cast<int32_t>(indicesBefore);
        d.indexCount = static_cast<int32_t>(t.indices.size());
        d.aabbMin = toVec3(t.aabbMin);
        d.aabbMax = toVec3(t.aabbMax);
        // Empty tiles get an entry too, which keeps drawTiles_ and the commands in step for
        // culling.
        drawTiles_.push_back(d);
        commands.push_back({static_cast<uint32_t>(d.indexCount), 1u, static_cast<uint32_t>(d.firstIndex),
                            small ? static_cast<int32_t>(vertsBefore) : 0, 0u});
        vertsBefore += tileVerts;
        indicesBefore += t.indices.size();
    }
    blockIndexCount_ = static_cast<int>(indicesBefore);
    blockVertexCount_ = static_cast<int>(vertsBefore);

    glGenBuffers(1, &blockVertexBuffer_);
    glGenBuffers(1, &blockIndexBuffer_);
    // Must come after the index buffer has its name and before the upload, because the upload goes
    // to the buffer attached to this vertex array.
    bindBlockVertexArray();
    if (small)
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx16.size() * 2), idx16.data(),
                     GL_DYNAMIC_DRAW);
    else
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx32.size() * 4), idx32.data(),
                     GL_DYNAMIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockVertexBuffer_);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(words.size() * 4), words.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // The CPU copy stays because culling edits the instance counts in it and uploads the list
    // again.
    commands_ = commands;
    finishBlockMesh(commands);
    logDebug("Renderer: voxel mesh uploaded " + std::to_string(vertsBefore) + " verts, " +
             std::to_string(indicesBefore / 3) + " tris, " + std::to_string(mesh.tiles.size()) +
             " tiles (indirect draw, " + (small ? "uint16" : "uint32") + " indices)");
}

// Packs all levels one after another into a single vertex and a single index buffer. meshes must
// point to count entries, and their vertex and index arrays are emptied as they are uploaded. The
// old mesh is cleared first, so rejected arguments leave nothing to draw.
void Renderer::uploadVoxelMeshLODs(VoxelMesh* meshes, int count) {
    clearVoxelMesh();
    ownsBlockBuffers_ = true;
    if (!meshes || count < 1 || count > kMaxVoxelLods) return;
    size_t largestTile = 0, totalVerts = 0, totalIndices = 0;
    for (int k = 0; k < count; ++k)
        for (const VoxelTileMesh& t : meshes[k].tiles) {
            largestTile = std::max(largestTile, t.vertexWords.size() / 2);
            totalVerts += t.vertexWords.size() / 2;
            totalIndices += t.indices.size();
        }
    const bool small = largestTile <= 65535;
    const size_t indexSize = small ? 2 : 4;
    // The limit is in bytes here because the level offsets are stored as int32_t byte offsets. At
    // 8 bytes each, that allows 268,435,455 vertices.
    if (8 * totalVerts > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
        indexSize * totalIndices > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        logError("Renderer: voxel mesh too large to upload (" + std::to_string(totalVerts) + " verts)");
        return;
    }
    if (totalVerts == 0 || totalIndices == 0) return;
    indexType_ = small ? kUShort : kUInt;

    glGenBuffers(1, &blockVertexBuffer_);
    glGenBuffers(1, &blockIndexBuffer_);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, blockVertexBuffer_);
    // Reserves the full size without data. The tiles are then written into place one by one, so no
    // joined copy of the whole mesh is needed in memory.
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(8 * totalVerts), nullptr, GL_DYNAMIC_DRAW);
    // Stays bound until all tiles are written, since the index writes in the loop reach the buffer
    // through this vertex array.
    bindBlockVertexArray();
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexSize * totalIndices), nullptr,
                 GL_DYNAMIC_DRAW);

    // Running positions in vertices and indices, not bytes, carried on across levels. If level 0
    // has 1000 vertices and 1500 16-bit indices, level 1 starts at byte offsets 8000 and 3000.
    size_t vPos = 0, iPos = 0;
    std::vector<uint16_t> idx16;
    for (int k = 0; k < count; ++k) {
        VoxelLodDrawList& level = levels_[static_cast<size_t>(k)];
        level.vertexByteOffset = static_cast<int32_t>(8 * vPos);
        level.indexByteOffset = static_cast<int32_t>(indexSize * iPos);
        size_t levelVerts = 0, levelIndices = 0;
        for (VoxelTileMesh& t : meshes[k].tiles) {
            const size_t tileVerts = t.vertexWords.size() / 2;
            if (tileVerts)
                glBufferSubData(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(8 * vPos),
                                static_cast<GLsizeiptr>(8 * tileVerts), t.vertexWords.data());
            if (!t.indices.empty()) {
                if (small) {
                    // Narrowing loses nothing because each tile has at most 65535 vertices in this
                    // branch. The vector is reused from tile to tile.
                    idx16.assign(t.indices.begin(), t.indices.end());
                    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(2 * iPos),
                                    static_cast<GLsizeiptr>(2 * idx16.size()), idx16.data());
                } else {
                    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(4 * iPos),
                                    static_cast<GLsizeiptr>(4 * t.indices.size()), t.indices.data());
                }
            }
            // Recorded even for an empty tile, so that slot i stays the same tile in each level.
            VoxelDrawTile d;
            d.firstIndex = static_cast<int32_t>(iPos);
            d.indexCount = static_cast<int32_t>(t.indices.size());
            d.aabbMin = toVec3(t.aabbMin);
            d.aabbMax = toVec3(t.aabbMax);
            level.tiles.push_back(d);
            // Indices are local to the tile at both index sizes here, so the base vertex is always
            // the tile's position in the shared buffer.
            level.commands.push_back({static_cast<uint32_t>(d.indexCount), 1u, static_cast<uint32_t>(iPos),
                                      static_cast<int32_t>(vPos), 0u});
            levelVerts += tileVerts;
            levelIndices += t.indices.size();
            vPos += tileVerts;
            iPos += t.indices.size();
            // The CPU copy is not kept twice.
            t.vertexWords = {};
            t.indices = {};
        }
        level.vertexCount = static_cast<int32_t>(levelVerts);
        level.indexCount = static_cast<int32_t>(levelIndices);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // Level 0 also serves as the plain list. blockIndexCount_ covers level 0 alone, while
    // blockVertexCount_ covers all levels.
    drawTiles_ = levels_[0].tiles;
    commands_ = levels_[0].commands;
    blockIndexCount_ = levels_[0].indexCount;
    blockVertexCount_ = static_cast<int>(vPos);
    // A single level is drawn through the simpler cull path, which uses drawTiles_ and commands_
    // directly.
    multiLevel_ = count > 1;
    finishBlockMesh(commands_);
}

// Adopts buffers made elsewhere without copying them. The caller keeps ownership and must keep
// them alive while this mesh is drawn. The indices are 32-bit and already count from the start of
// the vertex buffer, hence the base vertex of 0.
void Renderer::bindGpuVoxelMesh(unsigned vertexBuffer, unsigned indexBuffer,
                                const std::vector<GpuVoxelTile>& tiles, int vertexCount,
                                int indexCount) {
    // Has to run before the flag changes: it reads ownsBlockBuffers_ to decide whether the
    // outgoing mesh's buffers are deleted.
    dropBlockObjects();
    ownsBlockBuffers_ = false;
    blockVertexBuffer_ = vertexBuffer;
    blockIndexBuffer_ = indexBuffer;
    indexType_ = kUInt;
    blockIndexCount_ = std::max(indexCount, 0);
    blockVertexCount_ = std::max(vertexCount, 0);
    drawTiles_.clear();
    commands_.clear();
    for (const GpuVoxelTile& t : tiles) {
        VoxelDrawTile d;
        d.firstIndex = static_cast<int32_t>(t.firstIndex);
        d.indexCount = static_cast<int32_t>(t.indexCount);
        d.aabbMin = toVec3(t.boxMin);
        d.aabbMax = toVec3(t.boxMax);
        drawTiles_.push_back(d);
        commands_.push_back({t.indexCount, 1u, t.firstIndex, 0, 0u});
    }
    finishBlockMesh(commands_);
    logInfo("Renderer: GPU voxel mesh bound: " + std::to_string(vertexCount) + " verts, " +
            std::to_string(indexCount / 3) + " tris, " + std::to_string(tiles.size()) + " tiles");
}

// Adopts shared buffers that hold several levels. Levels beyond kMaxVoxelLods are ignored and a
// missing offset counts as 0. Each tile's firstIndex is used as given, so it must count from the
// start of the shared index buffer, while index values count from the start of their level's
// vertices.
void Renderer::bindGpuVoxelMeshLODs(unsigned vertexBuffer, unsigned indexBuffer,
                                    const std::vector<std::vector<GpuVoxelTile>>& levels,
                                    const std::vector<int>& vertexByteOffsets,
                                    const std::vector<int>& indexByteOffsets, int vertexCount,
                                    int indexCount) {
    dropBlockObjects();
    ownsBlockBuffers_ = false;
    blockVertexBuffer_ = vertexBuffer;
    blockIndexBuffer_ = indexBuffer;
    indexType_ = kUInt;
    blockIndexCount_ = std::max(indexCount, 0);
    blockVertexCount_ = std::max(vertexCount, 0);
    const size_t n = std::min<size_t>(levels.size(), kMaxVoxelLods);
    multiLevel_ = n > 1;
    for (size_t k = 0; k < n; ++k) {
        VoxelLodDrawList& level = levels_[k];
        level.vertexByteOffset = k < vertexByteOffsets.size() ? vertexByteOffsets[k] : 0;
        level.indexByteOffset = k < indexByteOffsets.size() ? indexByteOffsets[k] : 0;
        // Turns bytes into vertices of 8 bytes: an offset of 8000 becomes base vertex 1000, shared
        // by all tiles of the level.
        const int32_t baseVertex = level.vertexByteOffset / 8;
        // Summed in 64 bits and capped at INT32_MAX below, so huge totals cannot wrap to negative
        // counts.
        int64_t v = 0, i = 0;
        for (const GpuVoxelTile& t : levels[k]) {
            VoxelDrawTile d;
            d.firstIndex = static_cast<int32_t>(t.firstIndex);
            d.indexCount = static_cast<int32_t>(t.indexCount);
            d.aabbMin = toVec3(t.boxMin);
            d.aabbMax = toVec3(t.boxMax);
            level.tiles.push_back(d);
            level.commands.push_back({t.indexCount, 1u, t.firstIndex, baseVertex, 0u});
            v += t.vertexCount;
            i += t.indexCount;
        }
        level.vertexCount = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
        level.indexCount = static_cast<int32_t>(std::min<int64_t>(i, INT32_MAX));
    }
    drawTiles_ = levels_[0].tiles;
    commands_ = levels_[0].commands;
    finishBlockMesh(commands_);
    logInfo("Renderer: GPU multi-LOD voxel mesh bound: " + std::to_string(vertexCount) + " verts, " +
            std::to_string(indexCount / 3) + " tris, " + std::to_string(n) + " LODs");
}

// Splits the level records into the parallel lists of the other overload and adds up the totals,
// which are capped in the same way.
void Renderer::bindGpuVoxelMeshLODs(unsigned vertexBuffer, unsigned indexBuffer,
                                    const std::vector<GpuVoxelLod>& levels) {
    std::vector<std::vector<GpuVoxelTile>> tiles;
    std::vector<int> vertexOffsets, indexOffsets;
    int64_t verts = 0, indices = 0;
    for (const GpuVoxelLod& l : levels) {
        tiles.push_back(l.tiles);
        vertexOffsets.push_back(l.vertexByteOffset);
        indexOffsets.push_back(l.indexByteOffset);
        verts += l.vertexCount;
        indices += l.indexCount;
    }
    bindGpuVoxelMeshLODs(vertexBuffer, indexBuffer, tiles, vertexOffsets, indexOffsets,
                         static_cast<int>(std::min<int64_t>(verts, INT32_MAX)),
                         static_cast<int>(std::min<int64_t>(indices, INT32_MAX)));
}

void Renderer::renderVoxels(unsigned heightTexture, Camera& camera, int terrainWidth,
                            int terrainDepth, float lightAzimuth, float lightElevation,
                            int viewportWidth, int viewportHeight, bool shadows,
                            bool ambientOcclusion, bool specular, unsigned shadowTexture,
                            unsigned /*aoTexture*/, const glm::vec3& lightColor,
                            const glm::vec3& ambientColor, float lightIntensity, bool maskMode,
                            unsigned maskTexture, bool fog, float fogDensity, float fogHeightFalloff,
                            const glm::vec3& fogColor, float fogStartDistance, float fogMaxOpacity,
                            float specularIntensity, float specularPower, float fresnelStrength,
                            const glm::vec3& gradientAmbientSky,
                            const glm::vec3& gradientAmbientGround, unsigned terrainColorTexture) {
    // The early return comes before any GL state is touched.
    if (!blockVao_ || blockIndexCount_ <= 0 || !voxelProgram_) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glUseProgram(voxelProgram_);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, blockVertexBuffer_);

    // Missing textures as in the smooth pass: fully lit, neutral grey.
    const unsigned white = neutralTex_ ? neutralTex_ : heightTexture;
    const unsigned grey = neutralColorTex_ ? neutralColorTex_ : heightTexture;
    // The mask is used only in mask mode and the terrain colour only outside it; otherwise a
    // fallback is bound, so each sampler has a texture. Unit 0 is bound last and stays active
    // afterwards.
    bindUnit(2, maskMode && maskTexture ? maskTexture : heightTexture);
    bindUnit(3, !maskMode && terrainColorTexture ? terrainColorTexture : grey);
    bindUnit(0, shadowTexture ? shadowTexture : white);
    const int* u = uniforms_.data();
    glUniform1i(u[kVoxShadowTex], 0);
    glUniform1i(u[kVoxMaskTex], 2);
    glUniform1i(u[kVoxTerrainColorTex], 3);
    glUniform2i(u[kVoxTerrainColorTexSize], terrainWidth, terrainDepth);
    glUniform1i(u[kVoxShadowEnabled], shadows ? 1 : 0);
    glUniform1i(u[kVoxAoEnabled], ambientOcclusion ? 1 : 0);
    glUniform1i(u[kVoxSpecularEnabled], specular ? 1 : 0);
    glUniform1i(u[kVoxIsMask], maskMode ? 1 : 0);
    glUniform2f(u[kVoxTerrainSize], static_cast<float>(terrainWidth), static_cast<float>(terrainDepth));

    // Changes the caller's camera and must come before the matrix is read, or the frame would use
    // the old aspect. The viewport height must not be zero, as the aspect divides by it.
    camera.setPerspective(camera.fov(),
                          static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight),
                          1.0f, 100000.0f);
    const glm::mat4 mvp = camera.viewProjectionMatrix();
    glUniformMatrix4fv(u[kVoxMVP], 1, GL_FALSE, glm::value_ptr(mvp));
    const float az = lightAzimuth * kPi / 180.0f, el = lightElevation * kPi / 180.0f;
    // Angles are in degrees with y up. Azimuth 0 and elevation 0 give (0, 0, 1), azimuth 90 gives
    // (1, 0, 0) and elevation 90 gives (0, 1, 0).
    const glm::vec3 L =
        glm::normalize(glm::vec3(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)));
    glUniform3fv(u[kVoxLightDir], 1, glm::value_ptr(L));
    glUniform3fv(u[kVoxLightColor], 1, glm::value_ptr(lightColor));
    glUniform3fv(u[kVoxAmbientColor], 1, glm::value_ptr(ambientColor));
    glUniform1f(u[kVoxLightIntensity], lightIntensity);
    const glm::vec3 eye = camera.position();
    glUniform3fv(u[kVoxCameraPos], 1, glm::value_ptr(eye));
    glUniform1i(u[kVoxFogEnabled], fog ? 1 : 0);
    glUniform1f(u[kVoxFogDensity], fogDensity);
    glUniform1f(u[kVoxFogHeightFalloff], fogHeightFalloff);
    glUniform3fv(u[kVoxFogColor], 1, glm::value_ptr(fogColor));
    glUniform1f(u[kVoxFogStartDistance], fogStartDistance);
    glUniform1f(u[kVoxFogMaxOpacity], fogMaxOpacity);
    glUniform1f(u[kVoxSpecularIntensity], specularIntensity);
    glUniform1f(u[kVoxSpecularPower], specularPower);
    glUniform1f(u[kVoxFresnelStrength], fresnelStrength);
    glUniform3fv(u[kVoxGradientAmbientSky], 1, glm::value_ptr(gradientAmbientSky));
    glUniform3fv(u[kVoxGradientAmbientGround], 1, glm::value_ptr(gradientAmbientGround));

    // A tile's level follows its size in pixels, which a resize changes even
    // when the aspect, and so the matrix, stays the same.
    bool reCull = reCull_ || viewportWidth != lastCullViewport_[0] || viewportHeight != lastCullViewport_[1];
    // Stops at the first differing column. A NaN in the matrix differs even from itself, so it
    // forces a new cull each frame.
    for (int c = 0; c < 4 && !reCull; ++c) reCull = vec4Differs(mvp[c], lastViewProj_[c]);
    if (reCull) {
        FrustumPlanes planes;
        extractFrustumPlanes(mvp, planes);
        if (multiLevel_) {
            // The last level before the first empty one. If levels 0, 1 and 3 have tiles but 2 has
            // none, the limit is 1.
            const int maxLevel = levels_[1].tiles.empty() ? 0
                                 : levels_[2].tiles.empty() ? 1
                                 : levels_[3].tiles.empty() ? 2
                                                            : 3;
            const std::vector<VoxelDrawTile>& base = levels_[0].tiles;
            // Starts from all-zero commands, so a tile skipped below keeps its slot but draws no
            // instances.
            commands_.assign(base.size(), DrawElementsIndirectCommand{});
            const float tanHalf = std::tan(camera.fov() * kPi / 180.0f * 0.5f);
            for (size_t i = 0; i < base.size(); ++i) {
                const VoxelDrawTile& t = base[i];
                if (t.indexCount <= 0 || !aabbInFrustum(planes, t.aabbMin, t.aabbMax)) continue;
                const glm::vec3 centre = (t.aabbMin + t.aabbMax) * 0.5f;
                const float d = glm::length(eye - centre);
                // Pixels covered by one world unit at the tile's centre. With a height of 1080, a
                // 90 degree field of view and distance 270 this is 540 / 270 = 2, which selects
                // level 1; at distance 200 it is 2.7 and selects level 0. A distance of 0 gives
                // infinity, so level 0.
                const float r = (static_cast<float>(viewportHeight) * 0.5f) / (d * tanHalf);
                const int lvl = std::min(voxelLodForPixelSize(r), maxLevel);
                const VoxelLodDrawList& chosen = levels_[static_cast<size_t>(lvl)];
                // A coarser level with fewer tiles falls back to the finest command for this slot.
                commands_[i] = chosen.commands.size() > i ? chosen.commands[i] : levels_[0].commands[i];
                commands_[i].instanceCount = 1;
            }
        } else {
            // With one level only the instance count changes, to 0 or 1. The index ranges stay in
            // place, so a tile that comes back into view needs nothing rebuilt.
            for (size_t i = 0; i < commands_.size() && i < drawTiles_.size(); ++i) {
                const VoxelDrawTile& t = drawTiles_[i];
                commands_[i].instanceCount =
                    t.indexCount > 0 && aabbInFrustum(planes, t.aabbMin, t.aabbMax) ? 1u : 0u;
            }
        }
        uploadCommands(indirectBuffer_, commands_);
        // Remembered so that a still camera skips both the culling and the upload and reuses the
        // commands already on the GPU.
        lastViewProj_ = mvp;
        lastCullViewport_ = {viewportWidth, viewportHeight};
        reCull_ = false;
        ++voxelCullCount_;
    }

    glEnable(GL_CULL_FACE);
    glBindVertexArray(blockVao_);
    // With this buffer bound, the null pointer in the draw call means offset 0 into it. Culled
    // tiles are still passed as commands, with zero instances.
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, indirectBuffer_);
    if (!commands_.empty())
        glMultiDrawElementsIndirect(GL_TRIANGLES, indexType_, nullptr,
                                    static_cast<GLsizei>(commands_.size()),
                                    sizeof(DrawElementsIndirectCommand));
    glBindVertexArray(0);
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    // Face culling was enabled just for this draw; turning it off keeps it from affecting passes
    // that do not set it.
    glDisable(GL_CULL_FACE);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
}

}  // namespace orvane
