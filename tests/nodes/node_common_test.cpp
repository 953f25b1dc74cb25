/*
 * Checks the shared GL helpers of the nodes against small cases worked out by hand: the min/max
 * reduction, the texture makers, the fence ring and the tiled dispatch. GPU results come back
 * through a one-texel readback, while the dispatch test records what its callback is given. The
 * fixture owns the program table, so a program compiled in a test lives until that test's
 * TearDown.
 */
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/node_common.h"
#include "support/gl_context.h"

namespace orvane::test {
namespace {

// Fetches the whole of level 0 into a single int, so the texture must be 1 x 1 and of an integer
// format; anything larger would write past v.
int readInt1x1(GLuint tex) {
    int v = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_INT, &v);
    glBindTexture(GL_TEXTURE_2D, 0);
    return v;
}

class NodeCommonTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the GL calls below would still run.
        if (HasFatalFailure()) return;
        detectClearTextureSupport();
    }
    void TearDown() override {
        // The programs go before the base TearDown, while the fixture's GL setup is still in
        // place.
        deleteAllPrograms(programs_);
        GlTest::TearDown();
    }
    ProgramTable programs_;
};

TEST_F(NodeCommonTest, MinMaxReductionSkipsTheNoTerrainFill) {
    const unsigned program =
        compileComputeProgram(programs_, kMinMaxProgramName, nodeShaderSource(kMinMaxShaderPath));
    struct Case {
        std::vector<float> heights;  // 3 x 2 texels
        int wantMin, wantMax;
    };
    // Results are heights times 10000: 1.5 gives 15000 and -7.25 gives -72500. 2.00004 gives
    // 20000.4, which comes out as 20000. The saturated maximum 2147483520 is the largest float
    // below 2^31.
    const Case cases[] = {
        {{-5000, -5000, -5000, -4999.5f, -6000, -5000}, INT_MAX, INT_MIN},  // nothing counts
        {{-5000, 1.5f, -5000, -7.25f, -5000, -5000}, -72500, 15000},
        {{-4999.0f, 0, 0, 0, 0, 2.00004f}, -49990000, 20000},  // -4999 itself counts; rounding
        {{1e9f, 3, 3, 3, 3, 3}, 30000, 2147483520},  // beyond the fixed point: saturates
    };
    unsigned minTex = create1x1R32ITexture();
    unsigned maxTex = create1x1R32ITexture();
    EXPECT_EQ(readInt1x1(minTex), 0);
    // The same two result textures serve each case, so the reduction must start them afresh: the
    // -49990000 left by the third case would otherwise remain the minimum in the fourth, which
    // wants 30000.
    for (size_t i = 0; i < std::size(cases); ++i) {
        GLuint terrain = makeTextureR32F(3, 2, cases[i].heights);
        runMinMaxReduction(program, terrain, minTex, maxTex, 3, 2);
        EXPECT_EQ(readInt1x1(minTex), cases[i].wantMin) << i;
        EXPECT_EQ(readInt1x1(maxTex), cases[i].wantMax) << i;
        glDeleteTextures(1, &terrain);
    }
    deleteTexture(minTex);
    deleteTexture(maxTex);
}

TEST_F(NodeCommonTest, TextureMakersGiveTheDeclaredFormats) {
    // Unequal sides, so a swap of width and height would show.
    unsigned tex = createR32FTexture(5, 3);
    ASSERT_NE(tex, 0u);
    GLint w = 0, h = 0, format = 0, minFilter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(format, GL_R32F);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    deleteTexture(tex);
    // deleteTexture also sets the caller's variable to 0, so the stale name cannot be used by
    // mistake.
    EXPECT_EQ(tex, 0u);

    unsigned itex = create1x1R32ITexture();
    glBindTexture(GL_TEXTURE_2D, itex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_R32I);
    EXPECT_EQ(readInt1x1(itex), 0);
    deleteTexture(itex);
}

TEST_F(NodeCommonTest, FenceRingBoundsOutstandingBatches) {
    FenceRing ring(2);
    EXPECT_EQ(ring.outstanding(), 0);
    ring.push();
    ring.push();
    EXPECT_EQ(ring.outstanding(), 2);
    ring.wait();  // full: waits for the oldest
    EXPECT_EQ(ring.outstanding(), 1);
    // One batch is outstanding here, so two more pushes would make three; the ring of two must
    // still report two.
    ring.push();
    ring.push();  // never more than the capacity
    EXPECT_EQ(ring.outstanding(), 2);
    ring.drain();
    EXPECT_EQ(ring.outstanding(), 0);
    {
        FenceRing abandoned(3);
        abandoned.push();  // deleted unwaited with the ring
    }
}

// The origins fix the order, x before y, and the area sum with the bounds checks fixes the sizes.
// For 130 x 1 the tiles are 128 and 2 texels wide, which add up to 130. An empty grid must not
// call back at all.
TEST_F(NodeCommonTest, TiledDispatchCoversTheGridOnceInRowOrder) {
    struct Case {
        int w, h, tile;
        std::vector<std::pair<int, int>> origins;
    };
    const Case cases[] = {
        {256, 256, 128, {{0, 0}, {128, 0}, {0, 128}, {128, 128}}},
        {130, 1, 128, {{0, 0}, {128, 0}}},
        {1, 1, 128, {{0, 0}}},
        {0, 5, 128, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> origins;
        long covered = 0;
        dispatchTiled(c.w, c.h, c.tile, 5, [&](int x, int y, int w, int h) {
            origins.emplace_back(x, y);
            EXPECT_LE(x + w, c.w);
            EXPECT_LE(y + h, c.h);
            covered += static_cast<long>(w) * h;
        });
        EXPECT_EQ(origins, c.origins) << c.w << "x" << c.h;
        EXPECT_EQ(covered, static_cast<long>(c.w) * c.h);
    }
}

}  // namespace
}  // namespace orvane::test
