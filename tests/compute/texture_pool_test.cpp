// TexturePool reuse and trimming, and the texture helpers (the clear
// fallback through a framebuffer, delete with the 1x1 shrink).
#include <glad/gl.h>
#include <gtest/gtest.h>

#include "compute/texture_pool.h"
#include "gl_helpers.h"
#include "log_capture.h"

namespace orvane::test {
namespace {

class TexturePoolGl : public GlTest {};

TEST_F(TexturePoolGl, ReusesLastReleasedAndCountsBytes) {
    // Created before the pool is used, so the creation messages counted below fall inside the
    // capture.
    LogCapture log;
    TexturePool pool;
    EXPECT_EQ(pool.idleBytes(), 0) << "never initialised";
    pool.init(37, 23);
    // R32F takes four bytes per texel: 37 * 23 * 4 = 3404.
    const int64_t one = 37 * 23 * 4;

    unsigned a = pool.acquire();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(log.count("TexturePool: createTexture tex=" + std::to_string(a) + " R32F 37x23 totalBytes=" +
                        std::to_string(one)),
              1)
        << log.text();
    // Asks GL itself for size and format, so the check does not rest on the pool's own bookkeeping
    // or its log line.
    GLint w = 0, h = 0, fmt = 0;
    glBindTexture(GL_TEXTURE_2D, a);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &fmt);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(fmt, GL_R32F);

    pool.release(a);
    pool.release(0);
    EXPECT_EQ(pool.idle.size(), 1u) << "releasing 0 changes nothing";
    const int before = log.count("createTexture");
    // The single idle texture must come back instead of a new one.
    EXPECT_EQ(pool.acquire(), a);
    EXPECT_EQ(log.count("createTexture"), before) << "reuse logs nothing";

    // Nothing is idle now, so both calls create textures. Together with a that makes three, or
    // 10212 bytes, and the totals include textures that are handed out.
    unsigned b = pool.acquire(), c = pool.acquire();
    EXPECT_EQ(pool.totalBytes, 3 * one);
    EXPECT_EQ(pool.peakTextureCount, 3);
    // The order of release matters: c goes in last and is therefore the one that trimTo(2) frees.
    pool.release(a);
    pool.release(b);
    pool.release(c);
    EXPECT_EQ(pool.idleBytes(), 3 * one);

    // Exactly three textures exist and are idle, so the limit is already met.
    pool.trimTo(3);
    EXPECT_FALSE(log.contains("trimTo(3)")) << "nothing freed, nothing logged";
    pool.trimTo(2);
    EXPECT_EQ(pool.idle, (std::vector<unsigned>{a, b})) << "the last released goes first";
    EXPECT_EQ(pool.all, (std::vector<unsigned>{a, b}));
    EXPECT_EQ(pool.totalBytes, 2 * one);
    // The peak is a high-water mark: it stays at 10212 while the total drops to 6808. Only reset()
    // below brings it back to 0.
    EXPECT_EQ(pool.peakBytes, 3 * one);
    EXPECT_TRUE(log.contains("TexturePool: trimTo(2) freed 1 textures totalBytes=" + std::to_string(2 * one)))
        << log.text();
    EXPECT_EQ(glIsTexture(c), GL_FALSE);

    pool.reset();
    EXPECT_TRUE(pool.all.empty() && pool.idle.empty());
    EXPECT_EQ(pool.totalBytes, 0);
    EXPECT_EQ(pool.peakBytes, 0);
    EXPECT_EQ(pool.width, 0);
    // The lists being empty is not enough; the GL object has to be gone too, or it would leak.
    EXPECT_EQ(glIsTexture(a), GL_FALSE);
}

TEST_F(TexturePoolGl, DeleteTextureZeroesTheId) {
    unsigned none = 0;
    // An id of 0 means no texture and must be accepted. The error check at the end covers this
    // call as well.
    deleteTexture(none);
    EXPECT_EQ(none, 0u);
    unsigned tex = makeTextureR32F(8, 8);
    deleteTexture(tex);
    EXPECT_EQ(tex, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both clear paths, the extension's and the framebuffer fallback's, on a
// float and an integer texture; the fallback must leave the scissor test and
// the draw framebuffer as it found them.
TEST_F(TexturePoolGl, ClearTexturePathsAgree) {
    // Has to exist before detection runs, because the availability line is logged there.
    LogCapture log;
    detectClearTextureSupport();
    const bool hasExtension = !clearTextureUsesFallback();
    EXPECT_TRUE(log.contains(hasExtension ? "GL_ARB_clear_texture: available"
                                          : "GL_ARB_clear_texture: NOT available (using FBO fallback)"));
    // The extension goes first, since the forced fallback stays in effect until detection runs
    // again after the loop.
    for (bool fallback : {false, true}) {
        if (fallback) forceClearTextureFallback();
        // Without the extension the first pass would only run the fallback twice.
        if (!fallback && !hasExtension) continue;
        SCOPED_TRACE(fallback ? "fallback" : "extension");

        GLuint userFbo = 0;
        glGenFramebuffers(1, &userFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, userFbo);
        glEnable(GL_SCISSOR_TEST);
        // A scissor box of one texel exposes a fallback that forgets to switch the test off:
        // glClear would then change only texel (0, 0) and leave the rest at 9.
        glScissor(0, 0, 1, 1);

        GLuint f = makeTextureR32F(37, 23, std::vector<float>(37 * 23, 9.0f));
        const float value = 2.5f;
        clearTexture(f, 0, GL_RED, GL_FLOAT, &value);
        for (float v : readTextureR32F(f, 37, 23)) ASSERT_EQ(v, 2.5f);
        TexturePool pool;
        // The pool was never initialised and does not own f, so zeroFill must work from the
        // texture id alone.
        pool.zeroFill(f);
        for (float v : readTextureR32F(f, 37, 23)) ASSERT_EQ(v, 0.0f);

        GLuint i = makeTextureR32I(37, 23, std::vector<int>(37 * 23, 77));
        // A null value means zero. The texture starts at 77, so a clear that did nothing would
        // show.
        clearTexture(i, 0, GL_RED_INTEGER, GL_INT, nullptr);
        for (int v : readTextureR32I(i, 37, 23)) ASSERT_EQ(v, 0);
        // A negative value also shows that the integer is written as signed and not converted
        // through a float colour.
        const int seven = -7;
        clearTexture(i, 0, GL_RED_INTEGER, GL_INT, &seven);
        for (int v : readTextureR32I(i, 37, 23)) ASSERT_EQ(v, -7);

        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), userFbo);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);

        // State is restored by hand so that the next pass and later tests start without the
        // scissor test and without this framebuffer.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &userFbo);
        deleteTex(f);
        deleteTex(i);
    }
    deleteClearFallbackFbo();
    detectClearTextureSupport();  // back to the driver's path for later tests
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace orvane::test
