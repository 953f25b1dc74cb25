/*
 * Renders off screen and hands the pixels back as bytes, so a test can check single colours. The
 * constructor leaves the framebuffer bound; clear() binds it again and wipes it before a draw, and
 * read() or pixel() fetches the result. A GL context has to be current from construction through
 * destruction, since both ends make GL calls.
 */
#pragma once
// A small RGBA8 + depth framebuffer for pixel tests, read back with the
// top row first so that rows match the canvases' pixel y (down).
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orvane::test {

struct PixelTarget {
    int w = 0, h = 0;
    GLuint fbo = 0, color = 0, depth = 0;

    PixelTarget(int width, int height) : w(width), h(height) {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glGenFramebuffers(1, &fbo);
        bind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // ASSERT_ macros return from the function and cannot be used in a constructor, so an
        // incomplete framebuffer is recorded as a failure and the test runs on.
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    ~PixelTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
    // A copy would delete the same three GL names a second time.
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
    }
    void clear(float r, float g, float b) const {
        bind();
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // RGBA bytes, row 0 = the top row of the image.
    std::vector<unsigned char> read() const {
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
        // Changes the read binding alone, so the draw target stays as it was.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<unsigned char> flipped(px.size());
        const size_t row = static_cast<size_t>(w) * 4;
        // GL returns the bottom row first: with h = 4, output row 0 is source row 3.
        for (int y = 0; y < h; ++y)
            std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(row * (h - 1 - y)), row,
                        flipped.begin() + static_cast<std::ptrdiff_t>(row * y));
        return flipped;
    }
    static std::array<int, 3> at(const std::vector<unsigned char>& img, int width, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {img[i], img[i + 1], img[i + 2]};
    }
    // Each call reads the whole image back; for many pixels, call read() once and use at().
    std::array<int, 3> pixel(int x, int yDown) const { return at(read(), w, x, yDown); }
};

}  // namespace orvane::test
