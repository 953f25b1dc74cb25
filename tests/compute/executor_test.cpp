// Executor lifecycle, world data, read-back, the context's GPU helpers and
// reset handling, on small worlds in a real GL context.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include "compute/executor.h"
#include "gl_helpers.h"
#include "graph/inode.h"
#include "graph/node_graph.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"
#include "log_capture.h"

namespace orvane::test {
namespace {

// A node type whose initGpu is observable; registered for these tests only.
class ProbeNode : public INode {
public:
    // Static because the instance is built by a registered factory and the tests hold no pointer
    // to it. It lives as long as the process, so a test must zero it before counting.
    static inline int initCount = 0;
    std::string displayName() const override { return "Probe"; }
    int typeId() const override { return 7777; }
    int category() const override { return CategoryModifiers; }
    std::vector<PinDesc> pins() const override { return {}; }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override { return {}; }
    // Checks an ordering rule from inside: a node may use the context's utility programs in its
    // initGpu, so they have to be compiled before this call.
    void initGpu(ComputeContext& ctx) override {
        ++initCount;
        EXPECT_NE(ctx.maskBlurProgram, 0u) << "utility programs exist before the nodes initialise";
    }
    unsigned compute(ComputeContext&, const NodeInputs&, unsigned out) override { return out; }
    int outputType() const override { return PinHeight; }
};

// Stands in for the "Input" type so that a graph run can be observed.
class StandInInput : public INode {
public:
    // Counts real executions; a cache hit leaves it unchanged. Shared by the whole process, so it
    // is zeroed right before the run that is observed.
    static inline int computeCount = 0;
    std::string displayName() const override { return "Input"; }
    // Uses the id of the Input type, so that graph nodes created with ActionInput run the compute
    // below.
    int typeId() const override { return ActionInput; }
    int category() const override { return CategorySources; }
    std::vector<PinDesc> pins() const override {
        PinDesc out;
        out.kind = PinOutput;
        out.dataType = PinHeight;
        out.name = "Terrain";
        return {out};
    }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override { return {{"Source", 0.0f}}; }
    unsigned compute(ComputeContext& ctx, const NodeInputs&, unsigned out) override {
        ++computeCount;
        // Zeros are easy to tell from the random heights of the tests: a height texture of zeros
        // after a run means that this compute produced it.
        ctx.pool->zeroFill(out);
        return out;
    }
    int outputType() const override { return PinHeight; }
    bool showInAddMenu() const override { return false; }
};

// The fixed seed makes the data the same in each run, so a failure can be repeated. Different
// seeds give different grids, which keeps stale data from passing as fresh.
std::vector<float> randomFloats(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-3000.0f, 3000.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

std::vector<uint8_t> readR8(GLuint tex, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    glBindTexture(GL_TEXTURE_2D, tex);
    // GL pads rows to 4 bytes by default. A 3 x 2 read would then put row 1 at byte 4 and write
    // past the 6 bytes of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

// Fixture for tests with a GL context from GlTest. It adds the two test node types to the
// factories before any executor of a test is initialised, since initialize is what registers the
// types.
class ExecutorGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // Done once per process: the factory list outlives a single test, and a second pass would
        // append both types again.
        if (!registered_) {
            // auto makes a separate copy of the list, so the present factories are kept and the
            // extended list replaces them in one call.
            auto factories = nodeTypeFactories();
            factories.push_back([] { return std::make_unique<ProbeNode>(); });
            factories.push_back([] { return std::make_unique<StandInInput>(); });
            setNodeTypeFactories(std::move(factories));
            registered_ = true;
        }
    }
    // Static because GoogleTest builds a new fixture object for each test; an ordinary member
    // would be false again every time.
    static inline bool registered_ = false;
};

TEST_F(ExecutorGl, InitializeLogsItsStepsInOrder) {
    LogCapture log;
    Executor ex;
    // Other tests of this process may have initialised executors before, so the count has to start
    // from zero here.
    ProbeNode::initCount = 0;
    ASSERT_TRUE(ex.initialize(64, 48));
    const std::vector<std::string> steps = {
        "[INFO ] Executor: compiling shadow shaders...",
        "[DEBUG] Executor: shadow shaders compiled OK",
        "[INFO ] Executor: creating textures...",
        "[DEBUG] Executor: textures created OK",
        "[INFO ] Executor: creating buffers...",
        "[DEBUG] Executor: buffers created OK",
        "[INFO ] Executor: initializing texture pool...",
        "[DEBUG] Executor: texture pool initialized OK",
        "[INFO ] Executor: registering node types...",
        "[INFO ] Executor: registered " + std::to_string(NodeRegistry::instance().registeredTypes().size()) +
            " node types",
        "[INFO ] Executor: creating compute context...",
        "[DEBUG] Executor: compute context created OK",
        "[INFO ] Executor: loading utility shaders...",
        "[INFO ] Executor: loaded 9 utility shaders OK",
        "[INFO ] Executor: initializing registered nodes...",
        "[DEBUG] Executor: initializing node: Probe",
        "[DEBUG] Executor: all nodes initialized OK",
        "[INFO ] Executor: initialized 64x48",
    };
    auto lines = log.lines();
    size_t at = 0;
    // Looks for the steps as a subsequence: other log lines may stand between them, but the search
    // never goes back. A line that comes too early therefore fails like a missing one, with at
    // running to the end.
    for (const auto& want : steps) {
        while (at < lines.size() && lines[at] != want) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << want << "\n" << log.text();
    }
    EXPECT_EQ(ProbeNode::initCount, 1);

    ASSERT_TRUE(ex.hasComputeContext());
    ComputeContext& ctx = *ex.context();
    // The context points at the executor's own program table and pool instead of holding copies,
    // so both sides see the same objects.
    EXPECT_EQ(ctx.programs, &ex.programs_);
    EXPECT_EQ(ctx.pool, &ex.pool_);
    EXPECT_EQ(ctx.width, 64);
    EXPECT_EQ(ctx.height, 48);
    EXPECT_EQ(ctx.pointBuffer, ex.pointBuffer_);
    // Twelve names are looked up while the log counts nine utility shaders: the table is shared
    // with programs from other stages.
    for (const char* name : {"shadow_ray_march", "shadow_blur", "ambient_occlusion", "downscale_h", "downscale_v",
                             "upscale_h", "upscale_v", "mask_blend", "mask_blur", "float_to_int", "int_to_float",
                             "normalize_mask"})
        EXPECT_EQ(ex.programs_.count(name), 1u) << name;
    for (int loc : {ctx.downscaleHScaleLoc, ctx.downscaleVScaleLoc, ctx.upscaleHScaleLoc, ctx.upscaleVScaleLoc,
                    ctx.maskBlurRadiusLoc, ctx.maskBlurHorizontalLoc})
        EXPECT_GE(loc, 0);
    EXPECT_EQ(ex.pool_.width, 64);

    // The same slot for the same type, across calls.
    ctx.typeState(3) = std::make_shared<int>(5);
    // The slot is type-erased, so whoever reads it must cast back to the type that was stored;
    // nothing checks that the two agree.
    EXPECT_EQ(*std::static_pointer_cast<int>(ctx.typeState(3)), 5);
    // Asking for a slot that was not filled yields a null pointer, which a node can take as "not
    // set up yet".
    EXPECT_EQ(ctx.typeState(4), nullptr);

    // From here on the handles must read 0 and the tables be empty, not just the GL objects be
    // deleted: the later release and the refusals elsewhere in these tests go by those values.
    ex.releaseGpuResources();
    EXPECT_FALSE(ex.hasComputeContext());
    EXPECT_TRUE(ex.programs_.empty());
    EXPECT_EQ(ex.heightTexture_, 0u);
    EXPECT_EQ(ex.maskTexture_, 0u);
    EXPECT_EQ(ex.pointBuffer_, 0u);
    EXPECT_TRUE(ex.typeStates_.empty());
    EXPECT_TRUE(ex.gpuMesherProgramsLost()) << "the mesher's programs died with the table";
    ex.releaseGpuResources();  // a second release is harmless
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ExecutorGl, RefusesWorldSizesTheGpuCannotHold) {
    LogCapture log;
    // The upper limit comes from the driver, so the third case is one texel too wide on whatever
    // GPU runs the test.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    for (auto [w, h] : {std::pair{0, 64}, {64, -1}, {maxSize + 1, 16}}) {
        Executor ex;
        EXPECT_FALSE(ex.initialize(w, h)) << w << "x" << h;
        EXPECT_FALSE(ex.hasComputeContext());
        EXPECT_EQ(ex.heightTexture(), 0u);
    }
    EXPECT_EQ(log.count("[ERROR] Executor: initialize refused: world size"), 3);
    // The size is checked before the first step: a refused call has not compiled or created
    // anything.
    EXPECT_FALSE(log.contains("compiling shadow shaders"));
}

// Heights go up and come back bit for bit across the 1024-row strip seam.
TEST_F(ExecutorGl, UploadAndReadBackRoundTripAcrossStrips) {
    // 1030 rows make one full strip of 1024 and a short one of 6, so both the seam and the partial
    // last strip are used.
    Executor ex;
    ASSERT_TRUE(ex.initialize(64, 1030));
    auto heights = randomFloats(64 * 1030, 11);
    // The first texel of the second strip. The next line sets the last texel of the first strip,
    // so the special values sit on both sides of the seam.
    heights[1024 * 64] = -0.0f;
    heights[1023 * 64 + 63] = 1e-40f;  // a denormal survives too
    // Cleared first, so that the check after the upload shows setHeightData raising it.
    ex.outputChanged_ = false;
    ex.setHeightData(heights);
    EXPECT_TRUE(ex.outputChanged_);
    EXPECT_EQ(ex.heights_, heights);
    std::vector<float> back;
    ex.downloadTexToVec(ex.heightTexture(), back, 64, 1030);
    ASSERT_EQ(back.size(), heights.size());
    // Bytes are compared, because -0.0f == 0.0f would let a lost sign pass.
    EXPECT_EQ(std::memcmp(back.data(), heights.data(), back.size() * sizeof(float)), 0);

    // The same through a pool texture and the context's download function.
    unsigned tex = ex.pool_.acquire();
    auto other = randomFloats(64 * 1030, 12);
    ex.uploadVecToTex(other, tex, 64, 1030);
    std::vector<float> viaContext;
    // No size is passed here: the context reads the texture at the world's size, which is also the
    // size of the pool's textures.
    ex.context()->downloadTexture(tex, viaContext);
    EXPECT_EQ(std::memcmp(viaContext.data(), other.data(), other.size() * sizeof(float)), 0);
    ex.pool_.release(tex);

    // A grid of the wrong size is refused instead of read past its end.
    LogCapture log;
    // 10 floats stand against the 65920 that the world needs. The refusal comes before the CPU
    // copy is replaced, so heights_ and the texture stay in step.
    ex.setHeightData(std::vector<float>(10, 1.0f));
    EXPECT_EQ(ex.heights_, heights);
    EXPECT_TRUE(log.contains("[ERROR] Executor: uploadHeights size mismatch"));
    // The same rule for the general upload. The read-back after it shows that the texture was not
    // touched.
    ex.uploadVecToTex(std::vector<float>(10, 1.0f), ex.heightTexture(), 64, 1030);
    ex.downloadTexToVec(ex.heightTexture(), back, 64, 1030);
    EXPECT_EQ(back, heights);

    // The mask read-back: after initialize the texture exists; after the
    // release the call is refused and the vector emptied.
    std::vector<float> mask;
    ex.uploadVecToTex(other, ex.maskTexture(), 64, 1030);
    ex.downloadMaskData(mask);
    EXPECT_EQ(mask, other);
    // mask still holds data from the successful read, so finding it empty later shows that the
    // refused call cleared it instead of leaving old values behind.
    ex.releaseGpuResources();
    ex.downloadMaskData(mask);
    EXPECT_TRUE(mask.empty());
    EXPECT_TRUE(log.contains("[ERROR] Executor: downloadMaskData called but maskTexture_ is 0"));
}

TEST_F(ExecutorGl, ReadBackKeepsTheReadFramebufferAndReportsIncompleteOnes) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(16, 16));
    GLuint userFbo = 0;
    glGenFramebuffers(1, &userFbo);
    // Stands for a caller that has its own read framebuffer bound. The read-back needs a
    // framebuffer of its own and has to put this one back.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, userFbo);
    std::vector<float> out;
    ex.downloadTexToVec(ex.heightTexture(), out, 16, 16);
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), userFbo);

    // Attaching texture 0 means attaching nothing; GL answers with 0x8CD7, the status for a
    // missing attachment. The size 8 x 4 explains the 32 elements checked below.
    ex.downloadTexToVec(0, out, 8, 4);  // nothing attached: incomplete
    EXPECT_EQ(out.size(), 32u) << "the vector is resized all the same";
    EXPECT_TRUE(log.contains("[ERROR] Executor: downloadTexToVec incomplete FBO status=0x8CD7")) << log.text();
    // The early exit on an incomplete framebuffer must restore the binding as well.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), userFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &userFbo);
}

TEST_F(ExecutorGl, ByteReadBackOfIntegerTextures) {
    Executor ex;
    // 37 is not a multiple of 4: with default packing each row would take 40 bytes and the
    // read-back would be skewed from row 1 on.
    ASSERT_TRUE(ex.initialize(37, 23));
    std::vector<int8_t> bytes(37 * 23);
    // Mixes positive and negative values: index 0 gives 1, index 1 gives 1 - 3 = -2. Read back as
    // uint8_t, -2 is 254, hence the comparison of raw bytes.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int8_t>(i % 3 == 0 ? 1 : (i % 7) - 3);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Rows of 37 bytes lie back to back in the vector; with the default alignment of 4 GL would
    // skip 3 bytes after each row and read past the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8I, 37, 23, 0, GL_RED_INTEGER, GL_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<uint8_t> out;
    ex.downloadR8ITexToVec(tex, out, 37, 23);
    ASSERT_EQ(out.size(), bytes.size());
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), out.size()), 0);

    // A texture larger than the vector would be overrun: refused.
    LogCapture log;
    std::vector<uint8_t> small;
    // 10 x 10 asks for 100 bytes while the texture holds 37 * 23 = 851.
    ex.downloadR8ITexToVec(tex, small, 10, 10);
    EXPECT_TRUE(log.contains("[ERROR] Executor: downloadR8ITexToVec size mismatch"));
    glDeleteTextures(1, &tex);
}

// An error left pending by an earlier call (here a bind of a name that was
// never made) is not reported as the read-back's own.
TEST_F(ExecutorGl, ReadBacksDoNotReportAnEarlierCallsError) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(16, 16));
    GLuint bytesTex = 0;
    glGenTextures(1, &bytesTex);
    glBindTexture(GL_TEXTURE_2D, bytesTex);
    // Allocated without data, so the content is undefined and only the size of the result is
    // checked.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8I, 16, 16, 0, GL_RED_INTEGER, GL_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // In a core profile, binding a name that did not come from glGenTextures raises
    // GL_INVALID_OPERATION.
    const auto raiseError = [&] {
        glBindTexture(GL_TEXTURE_2D, 0x7fff0000u);
        gl_->clearMessages();  // the deliberate error is not this test's failure
    };
    LogCapture log;
    std::vector<float> heights;
    raiseError();
    ex.downloadTexToVec(ex.heightTexture(), heights, 16, 16);
    std::vector<uint8_t> bytes;
    // Raised again, because the first read-back may have consumed the pending error and the second
    // one would then start from a clear state.
    raiseError();
    ex.downloadR8ITexToVec(bytesTex, bytes, 16, 16);
    EXPECT_EQ(log.count("[ERROR]"), 0) << log.text();
    EXPECT_EQ(heights.size(), 256u);
    EXPECT_EQ(bytes.size(), 256u);
    glDeleteTextures(1, &bytesTex);
}

// Takes the size from the GL buffer object and not from the executor, so that the executor's own
// record pointBufferBytes_ can be checked against it.
std::vector<uint8_t> bufferBytes(GLuint buffer) {
    GLint size = 0;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferParameteriv(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &size);
    std::vector<uint8_t> out(static_cast<size_t>(size));
    if (size > 0) glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, size, out.data());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return out;
}

// Hashes the first n bytes only, for streams whose tail is dropped.
uint64_t fnvOf(const std::vector<uint8_t>& b, size_t n) { return fnv1a(kFnvOffsetBasis, b.data(), n); }

// Runs the steps in order on one executor; each depends on the buffer that the previous step left
// behind, so they cannot be reordered.
TEST_F(ExecutorGl, PointStreamTable) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(32, 32));
    // The three streams share no pattern (1 to 10, 40 to 55, sixteen nines), so content left over
    // from an earlier step cannot pass for new content.
    std::vector<uint8_t> ten(10), sixteen(16), sixteenB(16, 9);
    for (size_t i = 0; i < ten.size(); ++i) ten[i] = static_cast<uint8_t>(i + 1);
    for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = static_cast<uint8_t>(40 + i);

    struct Step {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int storedBytes;         // pointBufferBytes_ afterwards
        bool sameBuffer;         // the buffer object was kept
        const std::vector<uint8_t>* expectContent;  // first storedBytes of it
        size_t hashedBytes;      // 0 = hash 0
    };
    const std::vector<uint8_t> empty;
    // Of 10 bytes the last two are dropped, and the hash covers the same 8 that are stored. A new
    // size re-creates the buffer, an equal size reuses it. An empty stream leaves buffer and
    // stored size alone, but sets the hash to 0.
    const Step steps[] = {
        {"10 bytes keep 8", &ten, 8, false, &ten, 8},
        {"16 bytes re-create", &sixteen, 16, false, &sixteen, 16},
        {"16 again update in place", &sixteenB, 16, true, &sixteenB, 16},
        {"empty keeps the content", &empty, 16, true, &sixteenB, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        unsigned before = ex.pointBuffer_;
        // The counts are stored as given, even where the bytes hold fewer records. 16 bytes are a
        // single record of four floats, so the sorting by height has nothing to move here.
        ex.setPointStream(*s.bytes, 3, 5);
        EXPECT_EQ(ex.peakCount_, 3);
        EXPECT_EQ(ex.seedCount_, 5);
        EXPECT_EQ(ex.pointBufferBytes_, s.storedBytes);
        // Checked in one direction only: after a re-creation GL may hand out the freed name again,
        // so an equal name would prove nothing.
        if (s.sameBuffer) {
            EXPECT_EQ(ex.pointBuffer_, before);
        }
        auto content = bufferBytes(ex.pointBuffer_);
        ASSERT_EQ(content.size(), static_cast<size_t>(s.storedBytes));
        EXPECT_TRUE(std::equal(content.begin(), content.end(), s.expectContent->begin()));
        uint64_t want = s.hashedBytes ? fnvOf(*s.bytes, s.hashedBytes) : 0;
        EXPECT_EQ(ex.streamHash_, want);
        // The context carries its own copy of the hash and the counts, which must follow each
        // call.
        EXPECT_EQ(ex.context()->streamHash, want);
        EXPECT_EQ(ex.context()->peakCount, 3);
    }

    // After a release the remembered size is 0: the same size re-creates.
    ex.releaseGpuResources();
    ASSERT_TRUE(ex.initialize(32, 32));
    EXPECT_EQ(ex.pointBufferBytes_, 0);
    // If the old size of 16 were remembered, this call would take the path that updates in place,
    // on a new buffer that was never given 16 bytes.
    ex.setPointStream(sixteen, 1, 1);
    EXPECT_EQ(bufferBytes(ex.pointBuffer_), sixteen);
}

// The Mountain program reads the points highest first; the stream's hash
// (the cache key) stays that of the bytes as the caller gave them.
TEST_F(ExecutorGl, PointStreamGoesUpHighestFirstWithTheCallersHash) {
    Executor ex;
    ASSERT_TRUE(ex.initialize(32, 32));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // x, y, height, slope; the last record lies beyond the count and stays.
    const std::vector<float> given = {1, 1, 10, 30, 2, 2, nan, 30, 3, 3, 30, 30, 4, 4, 20, 30,
                                      5, 5, 30, 40, 6, 6, 99, 30};
    std::vector<uint8_t> bytes(given.size() * sizeof(float));
    std::memcpy(bytes.data(), given.data(), bytes.size());
    // Six records but a count of 5: the sixth keeps its place although its height of 99 is the
    // largest.
    ex.setPointStream(bytes, 1, 5);
    const std::vector<uint8_t> content = bufferBytes(ex.pointBuffer_);
    ASSERT_EQ(content.size(), bytes.size());
    std::vector<float> stored(given.size());
    std::memcpy(stored.data(), content.data(), content.size());
    // Equal heights keep their order; NaN goes last among the counted points.
    const float xs[] = {3, 5, 4, 1, 2, 6};
    // Heights 10, NaN, 30, 20, 30 become 30 (x = 3), 30 (x = 5), 20, 10, NaN. NaN needs a rule of
    // its own, since a plain comparison with it is false both ways and gives no valid sort order.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(stored[4 * i], xs[i]) << i;
    EXPECT_EQ(stored[4 * 1 + 3], 40.0f);  // a record moves whole
    // The hash is taken over the order the caller gave: the same call leads to the same cache key,
    // whatever the sorting does.
    EXPECT_EQ(ex.streamHash_, fnvOf(bytes, bytes.size()));
}

TEST_F(ExecutorGl, ValidTilesUploadAndRejection) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(300, 200));
    // Tiles are 128 wide, so 300 x 200 needs 3 x 2 of them. Row 1 is 10, 255, 0, which lets a
    // swapped row or column show.
    const std::vector<uint8_t> tiles = {255, 255, 255, 10, 255, 0};
    ex.setValidTiles(tiles, 3, 2);
    EXPECT_TRUE(log.contains("[INFO ] ValidTiles: uploaded 3x2 tile map (6 bytes)"));
    ASSERT_NE(ex.validTilesTexture_, 0u);
    EXPECT_EQ(readR8(ex.validTilesTexture_, 3, 2), tiles) << "rows tightly packed: row 1 starts at byte 3";
    EXPECT_EQ(ex.context()->validTilesTexture, ex.validTilesTexture_);
    EXPECT_EQ(ex.context()->tilesX, 3);
    EXPECT_EQ(ex.context()->tilesY, 2);
    auto fallback = ex.validTilesMask_.terrainFallback();
    ASSERT_TRUE(fallback);
    // The last texel lies in tile (2, 1), whose value is 0: the fallback marks it with 255. Column
    // 255 is still in tile (1, 1), value 255, and gets 0.
    EXPECT_EQ((*fallback)[199 * 300 + 299], 255);
    EXPECT_EQ((*fallback)[199 * 300 + 255], 0);

    // Counts that the bytes do not cover are refused; the old map stays.
    for (auto bad : {std::make_pair(4, 2), std::make_pair(0, 2), std::make_pair(-3, -2)}) {
        // -3 times -2 is 6, just the number of bytes at hand, so comparing the product alone would
        // accept it; the signs have to be checked too.
        ex.setValidTiles(tiles, bad.first, bad.second);
        EXPECT_EQ(ex.tilesX_, 3);
        EXPECT_EQ(ex.tileBytes_, tiles);
    }
    EXPECT_EQ(log.count("[ERROR] ValidTiles: rejected"), 3);
}

TEST_F(ExecutorGl, WarmInputStreamsFillsTheFirstInputNode) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(64, 64));
    NodeGraph graph;
    graph.createNode(ActionInput, {0, 0});
    graph.createNode(ActionInput, {1, 0});

    // Heights are the precondition for warming: without them the node must not be marked as
    // cached, or the next run would restore nothing.
    ex.warmInputStreams(graph);  // no heights yet: nothing
    EXPECT_FALSE(graph.nodes[0].cached);

    std::vector<float> heights(64 * 64, 7.0f);
    ex.setHeightData(heights);
    // 10 entries where 4096 are needed. The map is accepted here and passed over when the streams
    // are filled.
    ex.setWorldTerrain(std::make_shared<std::vector<uint8_t>>(10, 3));  // wrong length
    auto frost = std::make_shared<std::vector<uint8_t>>(64 * 64, 1);
    ex.setWorldFrost(frost);
    EXPECT_EQ(frost, nullptr) << "the executor takes the caller's pointer over";
    ex.warmInputStreams(graph);

    const GraphNode& in = graph.nodes[0];
    EXPECT_TRUE(in.cached);
    ASSERT_TRUE(in.streamOutputs.heights);
    EXPECT_EQ(*in.streamOutputs.heights, heights);
    EXPECT_EQ(in.streamOutputs.width, 64);
    // Compares pointers: the streams share the fallback map instead of copying it. The frost map,
    // which has the right length, is shared in the same way.
    EXPECT_EQ(in.streamOutputs.textures, ex.validTilesMask_.terrainFallback()) << "wrong-length terrain map";
    EXPECT_EQ(in.streamOutputs.frost, ex.worldFrost_);
    EXPECT_FALSE(graph.nodes[1].cached) << "only the first Input node is warmed";
    INode* type = NodeRegistry::instance().find(ActionInput);
    // The warmed hash must be built from the same parts as that of a graph run: parameters, no
    // inputs and the stream hash. If they differed, the run would find the cache stale and compute
    // the node again.
    uint64_t want = type ? type->hash(in.params, in.stringParams, in.curveParams, {}, ex.streamHash_) : 0;
    EXPECT_EQ(in.storedHash, want);
    // The byte count is 16384 for the heights plus 4096 for each of the two maps, 24576 in all.
    EXPECT_TRUE(log.contains("[INFO ] Executor: warmed Input node streams (" +
                             std::to_string(64 * 64 * 4 + 2 * 64 * 64) + " bytes, textures=yes, frost=yes)"))
        << log.text();
}

// A warmed Input node is valid for the next graph run: nothing executes and
// the heights come straight from its outputs. Without warming it runs.
TEST_F(ExecutorGl, WarmedInputIsACacheHitOfTheNextRun) {
    for (bool warm : {true, false}) {
        SCOPED_TRACE(warm ? "warmed" : "not warmed");
        LogCapture log;
        Executor ex;
        ASSERT_TRUE(ex.initialize(32, 32));
        NodeGraph graph;
        const uint64_t id = graph.createNode(ActionInput, {0, 0})->id;
        auto heights = randomFloats(32 * 32, 21);
        ex.setHeightData(heights);
        // The one difference between the two passes; graph, heights and target node are set up
        // alike.
        if (warm) ex.warmInputStreams(graph);
        StandInInput::computeCount = 0;
        ex.executeDagPartial(graph, id, {});
        EXPECT_EQ(StandInInput::computeCount, warm ? 0 : 1) << log.text();
        std::vector<float> shown;
        ex.downloadTexToVec(ex.heightTexture(), shown, 32, 32);
        if (warm) {
            EXPECT_TRUE(log.contains("Executor: executeDagPartial all hashes valid, restoring from streamOutputs"));
            EXPECT_EQ(shown, heights);
        } else {
            // The zeros come from StandInInput, so the run replaced the uploaded heights with the
            // node's output.
            EXPECT_EQ(shown, std::vector<float>(32 * 32, 0.0f));
        }
    }
}

// The context's blur and blend drive "mask_blur" and "mask_blend" over the
// world; radius or passes of 0 touch nothing, not even the pool.
TEST_F(ExecutorGl, ContextBlurAndBlend) {
    const int w = 37, h = 23;
    Executor ex;
    ASSERT_TRUE(ex.initialize(w, h));
    ComputeContext& ctx = *ex.context();
    auto data = randomFloats(w * h, 5);
    GLuint tex = makeTextureR32F(w, h, data);

    ctx.blurMask(tex, 0, 3);
    ctx.blurMask(tex, 4, 0);
    // The pool creates textures on demand: after initialize it is still empty, so a temporary
    // taken by either call above would show.
    EXPECT_TRUE(ex.pool_.all.empty()) << "nothing taken from the pool";
    EXPECT_EQ(readTextureR32F(tex, w, h), data);

    // Two passes of radius 2 equal the separable Gaussian applied twice.
    auto blurOnce = [&](std::vector<float> v, bool horizontal) {
        std::vector<float> out(v.size());
        const int r = 2;
        double sigma = r / 3.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double s = 0, ws = 0;
                for (int i = -r; i <= r; ++i) {
                    // Samples beyond the border repeat the edge texel, so the full set of weights
                    // counts everywhere.
                    int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                    int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                    double wt = std::exp(-i * i / (2 * sigma * sigma));
                    s += wt * v[sy * w + sx];
                    ws += wt;
                }
                out[y * w + x] = static_cast<float>(s / ws);
            }
        return out;
    };
    auto ref = data;
    // Each pass runs horizontally and then vertically, and the second pass starts from the result
    // of the first.
    for (int pass = 0; pass < 2; ++pass) ref = blurOnce(blurOnce(ref, true), false);
    ctx.blurMask(tex, 2, 2);
    auto blurred = readTextureR32F(tex, w, h);
    // The values reach 3000 and the textures hold 32-bit floats, so the match with the double
    // reference is close but not exact.
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(blurred[i], ref[i], 1e-2f) << i;
    // One temporary serves both passes. It must be back in idle, or each blur would make the pool
    // grow by a texture.
    EXPECT_EQ(ex.pool_.all.size(), 1u);
    EXPECT_EQ(ex.pool_.idle.size(), 1u) << "the temporary went back";

    GLuint o = makeTextureR32F(w, h, std::vector<float>(w * h, 10.0f));
    GLuint m = makeTextureR32F(w, h, std::vector<float>(w * h, 30.0f));
    GLuint k = makeTextureR32F(w, h, std::vector<float>(w * h, 0.25f));
    GLuint out = makeTextureR32F(w, h);
    ctx.blendMask(o, m, k, out);
    // 10 + 0.25 * (30 - 10) = 15. With the first two textures swapped it would be 25, so the order
    // of the arguments is covered.
    for (float v : readTextureR32F(out, w, h)) ASSERT_FLOAT_EQ(v, 15.0f);
    for (GLuint t : {tex, o, m, k, out}) deleteTex(t);
}

// dispatchComputeGrid launches ceil(w/16) x ceil(h/16) groups: counted by a
// program that adds one per group.
TEST_F(ExecutorGl, DispatchGridGroupCounts) {
    ProgramTable table;
    // Each work group has exactly one invocation with local index 0, so the counter grows by one
    // per group and not by 256.
    GLuint prog = compileComputeProgram(table, "count_groups", R"(#version 430 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(std430, binding = 0) buffer Counter { uint groups; };
void main() { if (gl_LocalInvocationIndex == 0u) atomicAdd(groups, 1u); }
)");
    GLuint buf = 0;
    glGenBuffers(1, &buf);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buf);
    // 1000 / 16 = 62.5 needs 63 groups; 37 x 23 needs 3 x 2 = 6. Exact multiples such as 16 x 32
    // must not get an extra group.
    for (auto [w, h, want] : {std::tuple{1, 1, 1u}, {1024, 1000, 64u * 63u}, {37, 23, 6u}, {16, 32, 2u}}) {
        const unsigned zero = 0;
        // Sets the counter back to 0 for each size; otherwise the counts would add up.
        glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, &zero, GL_DYNAMIC_READ);
        glUseProgram(prog);
        dispatchComputeGrid(w, h);
        // Shader writes are not visible to glGetBufferSubData by themselves; this barrier bit
        // orders the two.
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        unsigned got = 0;
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof got, &got);
        EXPECT_EQ(got, want) << w << "x" << h;
    }
    glDeleteBuffers(1, &buf);
    deleteAllPrograms(table);
}

// ---- Reset handling through an injected status source ----

TEST_F(ExecutorGl, ResetStatusIsReportedWithItsReason) {
    LogCapture log;
    Executor ex;
    unsigned status = 0;
    // Captured by reference: changing status below changes what the executor sees at its next
    // check. The executor is not initialised, as the check needs no GPU resources.
    ex.setResetStatusSource([&] { return status; });
    EXPECT_FALSE(ex.checkContextReset());
    // The first three are the reset codes that GL defines. A value outside them is still reported
    // as a reset: anything but 0 counts.
    const std::pair<unsigned, const char*> cases[] = {
        {0x8253, "status=0x8253 - guilty (this context caused the reset)"},
        {0x8254, "status=0x8254 - innocent (another context caused the reset)"},
        {0x8255, "status=0x8255 - unknown"},
        {0x1234, "status=0x1234 - unspecified"},
    };
    for (const auto& [value, text] : cases) {
        status = value;
        EXPECT_TRUE(ex.checkContextReset());
        EXPECT_TRUE(log.contains(std::string("[ERROR] Executor: GPU context reset detected (") + text + ")"))
            << log.text();
    }
}

// A context that recovers: the rebuild restores heights and the tile map
// and keeps the world's terrain and frost maps.
TEST_F(ExecutorGl, RebuildInAUsableContextRestoresTheWorld) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(64, 64));
    auto heights = randomFloats(64 * 64, 3);
    ex.setHeightData(heights);
    ex.setValidTiles(std::vector<uint8_t>(64, 255), 8, 8);
    auto terrain = std::make_shared<std::vector<uint8_t>>(64 * 64, 4);
    // setWorldTerrain takes the pointer over and leaves terrain null, so a second reference is
    // needed to compare with later.
    auto terrainRef = terrain;
    ex.setWorldTerrain(terrain);
    // These three lines set values that differ from the reset state, so that the checks after the
    // rebuild can see them change.
    ex.lastAzimuth_ = 10.0f;
    ex.lastFinalHash_ = 99;
    ex.clearGpuMesherProgramsLost();

    unsigned status = 0x8254;
    // The first check gets the code and later ones get 0. The rebuild asks for the status again
    // and may go on only because the context has recovered by then.
    ex.setResetStatusSource([&] { return std::exchange(status, 0u); });  // reported once
    ASSERT_TRUE(ex.checkContextReset());
    EXPECT_EQ(log.count("ValidTiles: uploaded 8x8 tile map (64 bytes)"), 1);
    ASSERT_TRUE(ex.rebuildAfterContextLoss());
    EXPECT_TRUE(log.contains("[ERROR] Executor: rebuilding GPU resources after context reset..."));
    EXPECT_TRUE(log.contains("[INFO ] Executor: GPU resources rebuilt successfully"));
    // The count rises from 1 to 2: the rebuild uploads the tile map again from the bytes kept on
    // the CPU.
    EXPECT_EQ(log.count("ValidTiles: uploaded 8x8 tile map (64 bytes)"), 2);
    EXPECT_TRUE(ex.hasComputeContext());
    EXPECT_EQ(ex.heights_, heights);
    std::vector<float> back;
    ex.downloadTexToVec(ex.heightTexture(), back, 64, 64);
    // The texture was created anew, so equal heights can only come from the upload of heights_.
    EXPECT_EQ(back, heights);
    EXPECT_EQ(ex.worldTerrain_, terrainRef);
    // Cached results of the old context must not count as current: the light angle and the final
    // hash go back to values that force new work.
    EXPECT_EQ(ex.lastAzimuth_, -999.0f);
    EXPECT_EQ(ex.lastFinalHash_, 0u);
    EXPECT_TRUE(ex.outputChanged_);
    EXPECT_TRUE(ex.gpuMesherProgramsLost());

    // An empty world skips the height upload and still succeeds.
    Executor empty;
    ASSERT_TRUE(empty.initialize(32, 32));
    EXPECT_TRUE(empty.rebuildAfterContextLoss());
    EXPECT_TRUE(empty.heights_.empty());
}

// A context that stays lost: no crash, no claim of success, no compute
// context afterwards, and later GPU calls refuse with an ERROR line.
TEST_F(ExecutorGl, RebuildInALostContextFailsCleanly) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(64, 64));
    auto heights = randomFloats(64 * 64, 8);
    ex.setHeightData(heights);
    auto frost = std::make_shared<std::vector<uint8_t>>(64 * 64, 1);
    auto frostRef = frost;
    ex.setWorldFrost(frost);
    // Unlike the source in the test before, this one reports the loss at each check, so the one
    // inside the rebuild sees it too.
    ex.setResetStatusSource([] { return 0x8253u; });  // never recovers

    ASSERT_TRUE(ex.checkContextReset());
    EXPECT_FALSE(ex.rebuildAfterContextLoss());
    EXPECT_FALSE(log.contains("rebuilt successfully"));
    EXPECT_TRUE(log.contains("[ERROR] Executor: rebuildAfterContextLoss: the GL context is lost"));
    EXPECT_FALSE(ex.hasComputeContext());
    EXPECT_EQ(ex.heightTexture(), 0u);
    EXPECT_TRUE(ex.programs_.empty());
    // Only GPU state is given up. Heights and frost stay, so the world need not be loaded again.
    EXPECT_EQ(ex.heights_, heights) << "CPU world data survives for a new context";
    EXPECT_EQ(ex.worldFrost_, frostRef);

    // With the compute context gone the call returns false and logs, before it uses a handle that
    // is now 0.
    EXPECT_FALSE(ex.computeShadows(45.0f, 30.0f, 64.0f, 64.0f));
    EXPECT_TRUE(log.contains("[ERROR] Executor: computeShadows called without a compute context"));
    ex.releaseGpuResources();
}

// A reset found during a graph run, in a context that stays lost: the run
// stops, every cache is dropped, the executor ends without a compute context
// (the failed state) and later runs refuse instead of touching it.
TEST_F(ExecutorGl, ResetDuringAGraphRunEndsInTheFailedState) {
    LogCapture log;
    Executor ex;
    ASSERT_TRUE(ex.initialize(32, 32));
    NodeGraph graph;
    const uint64_t id = graph.createNode(ActionInput, {0, 0})->id;
    // Set after initialize, so the setup succeeds and the loss is first met inside the run.
    ex.setResetStatusSource([] { return 0x8253u; });
    ex.executeDagPartial(graph, id, {});
    EXPECT_TRUE(log.contains("[ERROR] Executor: executeDagPartial aborted at node 'Input'")) << log.text();
    EXPECT_FALSE(log.contains("rebuilt successfully"));
    EXPECT_FALSE(log.contains("executeDagPartial complete"));
    EXPECT_FALSE(ex.hasComputeContext());
    // A hash of 0 and empty streams mean "not computed", so no later run can restore results from
    // before the reset.
    EXPECT_EQ(graph.nodes[0].storedHash, 0u);
    EXPECT_FALSE(graph.nodes[0].streamOutputs.heights);

    // The second run is turned away at its start, unlike the first, which was aborted at a node.
    ex.executeDagPartial(graph, id, {});
    EXPECT_TRUE(log.contains("[ERROR] Executor: executeDagPartial refused"));
    EXPECT_FALSE(ex.computeShadows(1.0f, 2.0f, 32.0f, 32.0f));
}

}  // namespace
}  // namespace orvane::test
