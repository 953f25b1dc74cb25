/*
 * Turns a height texture into a block mesh through a chain of compute passes: prepare the columns,
 * count the quads of each tile, scan the counts into ranges, emit vertices and indices, then
 * measure tile boxes. buildLevel runs that chain for one stride; build wraps it for a single mesh,
 * while buildMultiLOD calls it per level, scales the coarser levels back up and copies the results
 * into one buffer pair. init must have succeeded first, or the builds return false. Scratch
 * buffers and byte textures are kept between calls and remade when their sizes change, until
 * releaseBuffers drops them.
 */
#include "render/gpu_voxel_builder.h"

#include "app/core/logger.h"
#include "render/shader_source.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>
#include <string>

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

// Gives six decimals, so 1.5 becomes 1.500000; text longer than 63 characters is cut to fit the
// buffer.
std::string fixed(double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%f", v);
    return buf;
}

// The steady clock never runs backwards, so a change of the system time cannot distort the logged
// duration.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Adds in 64 bits so that an a near INT_MAX cannot overflow before the division. A partial block
// counts as a whole one: ceilDiv(250, 32) is 281 / 32 = 8. b must be positive.
int ceilDiv(int a, int b) { return static_cast<int>((static_cast<int64_t>(a) + b - 1) / b); }

// Work groups needed to cover n items at size items per group; 100 items in groups of 16 take 7,
// the last one partly idle. size has to agree with the local size the shader declares.
GLuint groups(int n, int size) { return static_cast<GLuint>((static_cast<int64_t>(n) + size - 1) / size); }

// Replaces a buffer's store by a zero-filled one of `words` 32-bit words.
void zeroWords(GLuint buffer, size_t words) {
    // The write goes into storage that already exists, so the buffer must have been allocated with
    // at least words * 4 bytes.
    const std::vector<uint32_t> zeros(words, 0u);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(words * 4), zeros.data());
}

// No data is passed, so the new store has undefined contents and a pass that needs zeros must have
// them written first. The buffer is still bound when this returns.
void recreate(GLuint& buffer, int64_t bytes, GLenum usage) {
    if (buffer) glDeleteBuffers(1, &buffer);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, usage);
}

// Shrinks a buffer to nothing before deleting it, so drivers that defer
// deletes give the memory back at once.
void freeBuffer(GLuint& buffer) {
    // An id of 0 means there is nothing to free; with the reset to 0 at the end, a second release
    // does nothing.
    if (!buffer) return;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    buffer = 0;
}

// v stays 0 when the query yields nothing, and the limit then counts as unlimited, which leaves
// the signed 32-bit checks in the build methods as the bound.
int64_t maxStorageBlockBytes() {
    GLint64 v = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &v);
    return v > 0 ? static_cast<int64_t>(v) : std::numeric_limits<int64_t>::max();
}

}  // namespace

// Must keep the order of the Program enum, because init uses one index for the name, the file and
// the program slot.
const char* const GPUVoxelBuilder::kProgramNames[kProgramCount] = {
    "voxel_prepare", "voxel_count", "voxel_prefix_sum", "voxel_emit",
    "voxel_emit_merged", "voxel_aabb", "voxel_scale"};

// Can run again after forgetPrograms. The slots are cleared first, so ready() is false unless this
// attempt succeeds.
bool GPUVoxelBuilder::init(ProgramTable& programs) {
    static const char* const kFiles[kProgramCount] = {
        "voxel_prepare.comp", "voxel_count.comp", "voxel_prefix_sum.comp", "voxel_emit.comp",
        "voxel_emit_merged.comp", "voxel_aabb.comp", "voxel_scale.comp"};
    programs_.fill(0);
    try {
        for (int p = 0; p < kProgramCount; ++p)
            programs_[p] = compileComputeProgram(programs, kProgramNames[p], renderShaderSource(kFiles[p]));
    } catch (const std::exception& e) {
        // kPrepare compiles first and is the one slot ready() looks at, so a failure in a later
        // program would otherwise leave the builder looking ready with half its programs.
        programs_.fill(0);
        logError(std::string("GPUVoxelBuilder: shader compilation failed: ") + e.what());
        return false;
    }
    lookupUniforms();
    logInfo("GPUVoxelBuilder: initialized (7 compute programs)");
    return true;
}

// Entry i of the table belongs to slot i of the Uniform enum, so the two lists must change
// together: one entry out of place would send every later value to the wrong uniform. Locations
// belong to a linked program, so this has to run after each compile.
void GPUVoxelBuilder::lookupUniforms() {
    struct Entry {
        Program program;
        const char* name;
    };
    static const Entry kEntries[kUniformCount] = {
        {kPrepare, "u_width"}, {kPrepare, "u_height"}, {kPrepare, "u_hasSnow"},
        {kPrepare, "u_snowLayer"}, {kPrepare, "u_lodStride"}, {kPrepare, "u_outWidth"},
        {kPrepare, "u_outHeight"}, {kPrepare, "u_hasOrdinals"},
        {kCount, "u_width"}, {kCount, "u_height"}, {kCount, "u_tileSize"}, {kCount, "u_tilesX"},
        {kCount, "u_skirtDrop"},
        {kPrefixSum, "u_tileCount"},
        {kEmit, "u_width"}, {kEmit, "u_height"}, {kEmit, "u_tileSize"}, {kEmit, "u_tilesX"},
        {kEmit, "u_tileCount"}, {kEmit, "u_halfW"}, {kEmit, "u_halfH"}, {kEmit, "u_computeAO"},
        {kEmit, "u_skirtDrop"},
        {kEmitMerged, "u_width"}, {kEmitMerged, "u_height"}, {kEmitMerged, "u_tileSize"},
        {kEmitMerged, "u_tilesX"}, {kEmitMerged, "u_tileCount"}, {kEmitMerged, "u_halfW"},
        {kEmitMerged, "u_halfH"}, {kEmitMerged, "u_computeAO"}, {kEmitMerged, "u_skirtDrop"},
        {kEmitMerged, "u_tileX"}, {kEmitMerged, "u_tileZ"},
        {kAabb, "u_tileCount"}, {kAabb, "u_tileSize"}, {kAabb, "u_tilesX"}, {kAabb, "u_width"},
        {kAabb, "u_height"}, {kAabb, "u_halfW"}, {kAabb, "u_halfH"},
        {kScale, "u_vertexCount"}, {kScale, "u_xzScale"}, {kScale, "u_halfShiftX"},
        {kScale, "u_halfShiftZ"}};
    for (int i = 0; i < kUniformCount; ++i) {
        const unsigned prog = programs_[kEntries[i].program];
        // GL ignores a glUniform call on location -1, so a uniform the shader does not use needs
        // no special case in the build methods.
        uniforms_[i] = prog ? glGetUniformLocation(prog, kEntries[i].name) : -1;
    }
}

// Works from the column count alone, without GL calls, so it can be asked before a build. A 100 x
// 100 map at stride 1 without merging gives 10,000 * 5 * 56 = 2,800,000 bytes. The float product
// rounds large results, so treat this as a guide; buildLevel sizes its buffers from exact counts.
uint64_t GPUVoxelBuilder::estimateVram(int width, int height, int stride, bool merge) {
    if (width <= 0 || height <= 0) return 0;
    const int s = std::max(stride, 1);
    // Computed in 64 bits: the product of two reduced sides overflows 32.
    const int64_t columns = static_cast<int64_t>(ceilDiv(width, s)) * ceilDiv(height, s);
    return static_cast<uint64_t>(static_cast<float>(columns) * (merge ? 2.0f : 5.0f) * 56.0f);
}

// Two groups of buffers are cached apart: one depends on the column grid, the other on the tile
// count, so a new tile size alone leaves the column buffers in place. Reused buffers still hold
// the values of the previous build, which is why buildLevel zeroes the counters before each use.
void GPUVoxelBuilder::ensureScratchBuffers(int outW, int outH, int tiles) {
    if (outW != cachedW_ || outH != cachedH_ || !scratch_[kRoundedH]) {
        // One 32-bit word per column, multiplied in 64 bits because the product of the two sides
        // can exceed an int.
        const int64_t bytes = 4 * static_cast<int64_t>(outW) * outH;
        for (int b : {kRoundedH, kTopH8, kOrdinal}) recreate(scratch_[b], bytes, GL_DYNAMIC_COPY);
        cachedW_ = outW;
        cachedH_ = outH;
    }
    if (tiles != cachedTiles_ || !scratch_[kTileCounts]) {
        // Two 32-bit words per tile, one for vertices and one for indices.
        const int64_t bytes = 8 * static_cast<int64_t>(tiles);
        recreate(scratch_[kTileCounts], bytes, GL_DYNAMIC_COPY);
        recreate(scratch_[kTileOffsets], bytes, GL_DYNAMIC_COPY);
        recreate(scratch_[kTileWriteCounters], bytes, GL_DYNAMIC_COPY);
        recreate(scratch_[kTotalCounts], 8, GL_DYNAMIC_READ);
        // Six floats per tile: the minimum corner, then the maximum.
        recreate(scratch_[kAabbOut], 24 * static_cast<int64_t>(tiles), GL_DYNAMIC_READ);
        cachedTiles_ = tiles;
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
}

// Clears the sizes and pointers along with the ids, so the next build allocates and uploads from
// scratch. The programs stay, so ready() does not change. The GL context must still be current.
void GPUVoxelBuilder::releaseBuffers() {
    for (unsigned& b : scratch_) freeBuffer(b);
    if (frostTex_) glDeleteTextures(1, &frostTex_);
    if (ordinalTex_) glDeleteTextures(1, &ordinalTex_);
    frostTex_ = ordinalTex_ = 0;
    frostW_ = frostH_ = ordinalW_ = ordinalH_ = 0;
    frostUploaded_ = ordinalUploaded_ = nullptr;
    cachedW_ = cachedH_ = cachedTiles_ = 0;
}

// Works on either byte texture through references to its id, size and last uploaded pointer.
// Creation and upload are separate steps: a size change forces both, a new pointer only the
// upload. The caller passes non-null bytes holding width * height values.
void GPUVoxelBuilder::uploadBytes(unsigned& tex, int& texW, int& texH, const uint8_t*& last,
                                  const uint8_t* bytes, int width, int height) {
    if (!tex || texW != width || texH != height) {
        if (tex) glDeleteTextures(1, &tex);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8UI, width, height, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                     nullptr);
        // The default minifying filter expects mipmaps and integer textures cannot be filtered
        // linearly, so without NEAREST this single-level texture would count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        texW = width;
        texH = height;
        // The new texture has no contents yet, so the upload below must run even if the pointer is
        // the same as before.
        last = nullptr;
    }
    if (bytes != last) {
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Rows are tightly packed. With an alignment of 4, a width of 5 would make GL step 8 bytes
        // per row and read past the array. The old value is put back because it is context-wide
        // state.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED_INTEGER, GL_UNSIGNED_BYTE, bytes);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        last = bytes;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool GPUVoxelBuilder::build(unsigned heightTexture, const uint8_t* ordinals, const uint8_t* frost,
                            int width, int height, bool computeAO, int stride, bool merge,
                            unsigned& vertexBuffer, unsigned& indexBuffer,
                            std::vector<GpuVoxelTile>& tiles, int& vertexCount, int& indexCount,
                            bool snowLayer, float skirtDrop, int tileSize) {
    // A new byte array may sit at the address of a freed one, so a pointer
    // says nothing about the contents from one call to the next: upload
    // afresh at every build (the levels of one multi-level build share one).
    frostUploaded_ = ordinalUploaded_ = nullptr;
    // All arguments pass through unchanged, so the failure rules of buildLevel hold here too.
    return buildLevel(heightTexture, ordinals, frost, width, height, computeAO, stride, merge,
                      vertexBuffer, indexBuffer, tiles, vertexCount, indexCount, snowLayer, skirtDrop,
                      tileSize);
}

// Runs the whole chain for one stride. Returns false for bad input, for a mesh beyond the limits
// and for one without geometry; these exits come before the output buffers are touched, so the
// caller's buffers and tiles are then as they were. The counts are written once the limits are
// passed, so an empty mesh reports what was counted.
bool GPUVoxelBuilder::buildLevel(unsigned heightTexture, const uint8_t* ordinals, const uint8_t* frost,
                                 int width, int height, bool computeAO, int stride, bool merge,
                                 unsigned& vertexBuffer, unsigned& indexBuffer,
                                 std::vector<GpuVoxelTile>& tiles, int& vertexCount, int& indexCount,
                                 bool snowLayer, float skirtDrop, int tileSize) {
    const Clock::time_point start = Clock::now();
    if (!ready() || !heightTexture || width <= 0 || height <= 0) return false;
    // A tile size below 1 selects 128, and a stride below 1 counts as 1, so the divisions below
    // never see zero.
    const int T = tileSize < 1 ? 128 : tileSize;
    const int s = std::max(stride, 1);
    // Reduced grid first, then tiles of that grid: width 1000 at stride 4 gives 250 columns, and
    // with T = 32 these make 8 tiles across, the last one 26 columns wide.
    const int outW = ceilDiv(width, s), outH = ceilDiv(height, s);
    const int tilesX = ceilDiv(outW, T), tilesZ = ceilDiv(outH, T);
    const int64_t tileCount64 = static_cast<int64_t>(tilesX) * tilesZ;
    // Tested in 64 bits before the count is narrowed to int and before anything is allocated. The
    // merged path also caps the tile side at 128, since it handles a whole tile in a single work
    // group.
    if (tileCount64 > kMaxScanTiles || (merge && T > 128)) {
        logInfo("GPUVoxelBuilder: " + std::to_string(tileCount64) + " tiles of " + std::to_string(T) +
                " exceed what one build covers");
        return false;
    }
    const int64_t maxBlock = maxStorageBlockBytes();
    // Each column buffer is bound as one storage block, so its 4 bytes per column must fit the
    // limit.
    if (4 * static_cast<int64_t>(outW) * outH > maxBlock) {
        logInfo("GPUVoxelBuilder: " + std::to_string(outW) + "x" + std::to_string(outH) +
                " columns exceed the storage block size");
        return false;
    }
    const int tileCount = static_cast<int>(tileCount64);
    ensureScratchBuffers(outW, outH, tileCount);
    // The byte arrays have the full source size, not the reduced one; the prepare pass gets both
    // sizes and the stride.
    if (frost) uploadBytes(frostTex_, frostW_, frostH_, frostUploaded_, frost, width, height);
    if (ordinals) uploadBytes(ordinalTex_, ordinalW_, ordinalH_, ordinalUploaded_, ordinals, width, height);

    const int* u = uniforms_.data();
    const float halfW = static_cast<float>(voxelGridOffset(outW));
    const float halfH = static_cast<float>(voxelGridOffset(outH));

    // Prepare the columns.
    glUseProgram(programs_[kPrepare]);
    // Unit 0 holds the heights. Units 1 and 2 hold the optional byte maps; when one is null the
    // height texture takes its place, and the matching has-flag set below is 0.
    glBindImageTexture(0, heightTexture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    if (frost)
        glBindImageTexture(1, frostTex_, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8UI);
    else
        glBindImageTexture(1, heightTexture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    if (ordinals)
        glBindImageTexture(2, ordinalTex_, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8UI);
    else
        glBindImageTexture(2, heightTexture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
    // Indexed bindings belong to the context, not to a program, so these stay in place for the
    // count pass, which adds only its own buffer at 7.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, scratch_[kRoundedH]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, scratch_[kTopH8]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, scratch_[kOrdinal]);
    glUniform1i(u[kPrepWidth], width);
    glUniform1i(u[kPrepHeight], height);
    glUniform1i(u[kPrepHasSnow], frost ? 1 : 0);
    glUniform1i(u[kPrepSnowLayer], snowLayer ? 1 : 0);
    glUniform1i(u[kPrepLodStride], s);
    glUniform1i(u[kPrepOutWidth], outW);
    glUniform1i(u[kPrepOutHeight], outH);
    glUniform1i(u[kPrepHasOrdinals], ordinals ? 1 : 0);
    glDispatchCompute(groups(outW, 16), groups(outH, 16), 1);
    // Shader writes are not ordered between dispatches by themselves; without this barrier the
    // count pass could read columns not yet written.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    for (GLuint unit = 0; unit < 3; ++unit)
        glBindImageTexture(unit, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);

    // Count the quads of every tile.
    zeroWords(scratch_[kTileCounts], 2 * static_cast<size_t>(tileCount));
    glUseProgram(programs_[kCount]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 7, scratch_[kTileCounts]);
    glUniform1i(u[kCountWidth], outW);
    glUniform1i(u[kCountHeight], outH);
    glUniform1i(u[kCountTileSize], T);
    glUniform1i(u[kCountTilesX], tilesX);
    glUniform1f(u[kCountSkirtDrop], skirtDrop);
    // Covers the reduced grid column by column in groups of 16 x 16, independent of the tile size
    // T.
    glDispatchCompute(groups(outW, 16), groups(outH, 16), 1);
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    // Scan into per-tile ranges and totals.
    glUseProgram(programs_[kPrefixSum]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 8, scratch_[kTileOffsets]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 9, scratch_[kTotalCounts]);
    glUniform1i(u[kScanTileCount], tileCount);
    // A single group scans the counts of all tiles, still bound at 7, which is why the tile count
    // is capped by kMaxScanTiles.
    glDispatchCompute(1, 1, 1);
    // The buffer update bit is what makes the results visible to glGetBufferSubData; the storage
    // bit alone covers only later shader reads.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);

    uint32_t totals[2] = {0, 0};
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scratch_[kTotalCounts]);
    // Waits for the GPU to finish the passes so far. totals[0] counts vertices, totals[1] indices.
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof(totals), totals);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // Bindings 0 to 11 span those used by the passes here. The exits after this point call it, so
    // no scratch buffer stays bound for other code.
    auto unbindAll = [] {
        for (GLuint b = 0; b <= 11; ++b) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b, 0);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glUseProgram(0);
    };
    // The scan sums in 32 bits: a world asking for 2^32 vertices or indices
    // or more would come back as a small wrapped total, and the emit would
    // then write far past the buffers sized by it. The per-tile counts stay
    // exact (a tile holds at most 128 x 128 columns), so their 64-bit sum
    // tells a wrapped total apart.
    std::vector<uint32_t> perTile(2 * static_cast<size_t>(tileCount));
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scratch_[kTileCounts]);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(perTile.size() * 4),
                       perTile.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    int64_t V = 0, I = 0;
    // Counts come in pairs, vertices then indices, hence the step of 2.
    for (size_t t = 0; t < perTile.size(); t += 2) {
        V += perTile[t];
        I += perTile[t + 1];
    }
    // With 4,294,967,396 vertices the scan would report 100, while V holds the full number, so the
    // two differ and the build stops.
    if (V != totals[0] || I != totals[1]) {
        logInfo("GPUVoxelBuilder: " + std::to_string(V) + " verts, " + std::to_string(I) +
                " indices exceed what one build counts");
        unbindAll();
        return false;
    }
    // The totals size the output buffers: they must fit a storage block and
    // the signed counts handed on.
    if (8 * V > maxBlock || 4 * I > maxBlock || V > INT32_MAX || I > INT32_MAX) {
        logInfo("GPUVoxelBuilder: " + std::to_string(V) + " verts exceed the storage block size");
        unbindAll();
        return false;
    }
    vertexCount = static_cast<int>(V);
    indexCount = static_cast<int>(I);
    // Zero-sized buffers are never created. buildMultiLOD relies on this false to leave a coarser
    // level empty.
    if (V == 0 || I == 0) {
        logInfo("GPUVoxelBuilder: no geometry generated");
        unbindAll();
        return false;
    }

    // From here on the method returns true. An id that is already set keeps its name, but
    // glBufferData replaces its contents and size.
    if (!vertexBuffer) glGenBuffers(1, &vertexBuffer);
    if (!indexBuffer) glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(8 * V), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, indexBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(4 * I), nullptr, GL_STATIC_DRAW);
    // The counters are read back below as the final size of each tile, so values left from an
    // earlier build must not remain.
    zeroWords(scratch_[kTileWriteCounters], 2 * static_cast<size_t>(tileCount));

    // Emit the quads.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vertexBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, indexBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, scratch_[kRoundedH]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, scratch_[kTopH8]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, scratch_[kOrdinal]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 8, scratch_[kTileOffsets]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 10, scratch_[kTileWriteCounters]);
    // The first nine slots of the plain and the merged emit follow the same order in the Uniform
    // enum, so one base offset serves both. A slot inserted in only one of the groups would break
    // this.
    const int base = merge ? kMergedWidth : kEmitWidth;
    glUseProgram(programs_[merge ? kEmitMerged : kEmit]);
    glUniform1i(u[base + 0], outW);
    glUniform1i(u[base + 1], outH);
    glUniform1i(u[base + 2], T);
    glUniform1i(u[base + 3], tilesX);
    glUniform1i(u[base + 4], tileCount);
    glUniform1f(u[base + 5], halfW);
    glUniform1f(u[base + 6], halfH);
    glUniform1i(u[base + 7], computeAO ? 1 : 0);
    glUniform1f(u[base + 8], skirtDrop);
    if (!merge) {
        glDispatchCompute(groups(outW, 16), groups(outH, 16), 1);
    } else {
        // Merging needs a view of a whole tile, so each tile gets a dispatch of its own, told
        // apart by its coordinates. The single barrier after the loop covers them all.
        for (int tz = 0; tz < tilesZ; ++tz)
            for (int tx = 0; tx < tilesX; ++tx) {
                glUniform1i(u[kMergedTileX], tx);
                glUniform1i(u[kMergedTileZ], tz);
                glDispatchCompute(1, 1, 1);
            }
    }
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);

    // Boxes.
    glUseProgram(programs_[kAabb]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vertexBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 11, scratch_[kAabbOut]);
    glUniform1i(u[kAabbTileCount], tileCount);
    glUniform1i(u[kAabbTileSize], T);
    glUniform1i(u[kAabbTilesX], tilesX);
    glUniform1i(u[kAabbWidth], outW);
    glUniform1i(u[kAabbHeight], outH);
    glUniform1f(u[kAabbHalfW], halfW);
    glUniform1f(u[kAabbHalfH], halfH);
    // One work group per tile, unlike the earlier passes that are sized by columns.
    glDispatchCompute(static_cast<GLuint>(tileCount), 1, 1);
    // The read-backs below need the buffer update bit, for the boxes of this pass and for the
    // counters written by the emit.
    glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);

    const size_t n = static_cast<size_t>(tileCount);
    std::vector<float> boxes(6 * n);
    std::vector<uint32_t> counters(2 * n), offsets(2 * n);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scratch_[kAabbOut]);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(boxes.size() * 4), boxes.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scratch_[kTileWriteCounters]);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(counters.size() * 4),
                       counters.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, scratch_[kTileOffsets]);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(offsets.size() * 4),
                       offsets.data());
    tiles.assign(n, GpuVoxelTile{});
    for (size_t t = 0; t < n; ++t) {
        GpuVoxelTile& tile = tiles[t];
        // The read-backs differ in layout: offsets holds a pair per tile, with the index offset
        // second, while counters holds n vertex counts followed by n index counts. With n = 8,
        // tile 2 takes offsets[5], counters[2] and counters[10].
        tile.firstIndex = offsets[2 * t + 1];
        tile.indexCount = counters[n + t];
        tile.vertexCount = counters[t];
        for (int k = 0; k < 3; ++k) {
            // Tile 2 starts at boxes[12]: 12 to 14 are its minimum, 15 to 17 its maximum.
            tile.boxMin[k] = boxes[6 * t + static_cast<size_t>(k)];
            tile.boxMax[k] = boxes[6 * t + 3 + static_cast<size_t>(k)];
        }
    }
    unbindAll();

    std::ostringstream line;
    line << "GPUVoxelBuilder: " << outW << "x" << outH << " lod=" << s << " merge=" << (merge ? "yes" : "no")
         << " -> " << V << " verts, " << I / 3 << " tris (" << fixed(msSince(start)) << " ms) SSBO="
         << V * 8 / 1024 << "KB EBO=" << I * 4 / 1024 << "KB";
    logInfo(line.str());
    return true;
}

// Builds each level into temporary buffers of its own, because the combined size is known only
// once the last level is counted, then copies them together on the GPU. Level 0 has to succeed; a
// coarser level that fails is left empty. On failure the caller's buffers are untouched.
bool GPUVoxelBuilder::buildMultiLOD(unsigned heightTexture, const uint8_t* ordinals,
                                    const uint8_t* frost, int width, int height, bool computeAO,
                                    int levelCount, unsigned& vertexBuffer, unsigned& indexBuffer,
                                    std::vector<GpuVoxelLod>& levels, bool snowLayer) {
    const Clock::time_point start = Clock::now();
    // Zero or a negative request still builds level 0.
    const int n = std::clamp(levelCount, 1, kMaxVoxelLods);
    levels.assign(static_cast<size_t>(n), GpuVoxelLod{});
    // Decided once from the source size, so the levels of one mesh share the same emit program. A
    // side of exactly 2048 is not merged.
    const bool merge = std::max(width, height) > 2048;
    frostUploaded_ = ordinalUploaded_ = nullptr;  // see build()
    // Ids of 0 make buildLevel create the buffers; those it never reached stay 0 and freeLevels
    // skips them.
    std::vector<std::array<unsigned, 2>> own(static_cast<size_t>(n), {0u, 0u});
    auto freeLevels = [&] {
        for (auto& b : own) {
            freeBuffer(b[0]);
            freeBuffer(b[1]);
        }
    };

    for (int k = 0; k < n; ++k) {
        const int s = 1 << k;
        // Halving the tile side as the stride doubles keeps a tile at 128 source columns: level 2
        // has stride 4 and T = 32. Tiles of different levels thus cover the same ground.
        const int T = std::max(128 >> k, 1);
        // The finest level gets no skirt; the drop grows with the stride, so level 2 with s = 4
        // gets 8.
        const float skirt = k == 0 ? 0.0f : 2.0f * static_cast<float>(s);
        GpuVoxelLod& level = levels[static_cast<size_t>(k)];
        std::vector<GpuVoxelTile> tiles;
        int v = 0, i = 0;
        // The first level uploads the byte maps; later ones pass the same pointers and sizes, so
        // uploadBytes finds nothing to do.
        if (!buildLevel(heightTexture, ordinals, frost, width, height, computeAO, s, merge, own[k][0],
                   own[k][1], tiles, v, i, snowLayer, skirt, T)) {
            if (k == 0) {
                logError("GPUVoxelBuilder::buildMultiLOD: LOD 0 build failed");
                freeLevels();
                return false;
            }
            logInfo("GPUVoxelBuilder::buildMultiLOD: LOD " + std::to_string(k) + " empty; using LOD " +
                    std::to_string(k - 1));
            // The entry keeps its default state with no tiles, and the copy loop below skips it.
            continue;
        }
        // A coarser level is emitted in units of its reduced grid, so x and z must be multiplied
        // by the stride and shifted to line up with level 0. At stride 1 there is nothing to
        // convert.
        if (s > 1) {
            const int outW = ceilDiv(width, s), outH = ceilDiv(height, s);
            const int32_t shiftX = voxelLodShift(width, outW, s);
            const int32_t shiftZ = voxelLodShift(height, outH, s);
            glUseProgram(programs_[kScale]);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, own[k][0]);
            glUniform1ui(uniforms_[kScaleVertexCount], static_cast<GLuint>(v));
            glUniform1i(uniforms_[kScaleXzScale], s);
            glUniform1i(uniforms_[kScaleHalfShiftX], shiftX);
            glUniform1i(uniforms_[kScaleHalfShiftZ], shiftZ);
            glDispatchCompute(groups(v, 256), 1, 1);
            // The buffer update bit also covers the glCopyBufferSubData calls below, which read
            // these rewritten vertices.
            glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
            glUseProgram(0);
            const float fs = static_cast<float>(s);
            // The boxes were read back before scaling, so they get the same scale and shift here:
            // with s = 2 and a shift of 1, a minimum of 10 becomes 19. Heights are not scaled, so
            // boxMin[1] and boxMax[1] stay.
            for (GpuVoxelTile& t : tiles) {
                t.boxMin[0] = fs * t.boxMin[0] - static_cast<float>(shiftX);
                t.boxMax[0] = fs * t.boxMax[0] - static_cast<float>(shiftX);
                t.boxMin[2] = fs * t.boxMin[2] - static_cast<float>(shiftZ);
                t.boxMax[2] = fs * t.boxMax[2] - static_cast<float>(shiftZ);
            }
        }
        level.tiles = std::move(tiles);
        level.vertexCount = v;
        level.indexCount = i;
    }

    // Offsets in the combined buffers; the byte offsets are signed 32-bit.
    int64_t vBytes = 0, iBytes = 0;
    for (GpuVoxelLod& level : levels) {
        // Stops before an offset too large for int32_t would be narrowed. The test after the loop
        // sees the same sums and rejects the mesh, and it also catches an overrun by the last
        // level.
        if (vBytes > INT32_MAX || iBytes > INT32_MAX) break;
        level.vertexByteOffset = static_cast<int32_t>(vBytes);
        level.indexByteOffset = static_cast<int32_t>(iBytes);
        // A level 0 with 1000 vertices and 1500 indices puts level 1 at vertex byte 8000 and index
        // byte 6000.
        vBytes += 8 * static_cast<int64_t>(level.vertexCount);
        iBytes += 4 * static_cast<int64_t>(level.indexCount);
    }
    const int64_t maxBlock = maxStorageBlockBytes();
    if (vBytes > INT32_MAX || iBytes > INT32_MAX || vBytes > maxBlock || iBytes > maxBlock) {
        logError("GPUVoxelBuilder::buildMultiLOD: combined mesh too large");
        freeLevels();
        // The tile lists describe buffers that no longer exist, so the caller gets an empty list.
        levels.clear();
        return false;
    }

    if (!vertexBuffer) glGenBuffers(1, &vertexBuffer);
    if (!indexBuffer) glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, vertexBuffer);
    // Storage for all levels is reserved before the first copy, since glCopyBufferSubData cannot
    // enlarge its target.
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(vBytes), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, indexBuffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(iBytes), nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    int64_t verts = 0, indices = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        GpuVoxelLod& level = levels[k];
        verts += level.vertexCount;
        indices += level.indexCount;
        if (level.vertexCount <= 0) continue;
        glBindBuffer(GL_COPY_READ_BUFFER, own[k][0]);
        glBindBuffer(GL_COPY_WRITE_BUFFER, vertexBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, level.vertexByteOffset,
                            8 * static_cast<GLsizeiptr>(level.vertexCount));
        glBindBuffer(GL_COPY_READ_BUFFER, own[k][1]);
        glBindBuffer(GL_COPY_WRITE_BUFFER, indexBuffer);
        glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, level.indexByteOffset,
                            4 * static_cast<GLsizeiptr>(level.indexCount));
        // firstIndex counted from the start of the level's own buffer; an index byte offset of
        // 6000 adds 1500. The index values themselves are copied unchanged, so vertexByteOffset is
        // still needed to find the vertices of the level.
        for (GpuVoxelTile& t : level.tiles) t.firstIndex += static_cast<uint32_t>(level.indexByteOffset / 4);
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // GL carries out commands in order, so the copies above still read the full contents even
    // though the sources are released at once.
    freeLevels();

    std::ostringstream line;
    line << "GPUVoxelBuilder::buildMultiLOD: " << width << "x" << height << " lods=" << n << " -> "
         << verts << " verts, " << indices / 3 << " tris (" << fixed(msSince(start)) << " ms) SSBO="
         << vBytes / 1024 << "KB EBO=" << iBytes / 1024 << "KB";
    logInfo(line.str());
    return true;
}

}  // namespace orvane
