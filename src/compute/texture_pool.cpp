/*
 * Lends out R32F textures of one fixed size and provides the clear and delete helpers for
 * textures. all lists every texture the pool has created and still owns, and idle lists those
 * waiting for reuse, so a borrowed texture is in all but not in idle. init sets the size before
 * acquire is used, and reset deletes everything, borrowed textures included. Clearing goes through
 * glClearTexImage or a shared framebuffer, as chosen by a file-wide flag.
 */
#include "compute/texture_pool.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/core/logger.h"

namespace orvane {

namespace {
// False until detectClearTextureSupport runs, so clears before that use the framebuffer path.
bool g_useClearTexImage = false;
GLuint g_clearFbo = 0;

// Four bytes per R32F texel. The casts come before the product because 32768 x 32768 x 4 is
// 4294967296, beyond a 32-bit int.
int64_t textureBytes(int w, int h) { return static_cast<int64_t>(w) * static_cast<int64_t>(h) * 4; }
}  // namespace

// Deletes GL textures, so a context must still be current if the pool holds any.
TexturePool::~TexturePool() { reset(); }

void TexturePool::init(int w, int h) {
    // Must come before the assignments, because reset sets width and height to 0.
    reset();
    width = w;
    height = h;
}

void TexturePool::reset() {
    for (unsigned& tex : all) deleteTexture(tex);
    all.clear();
    idle.clear();
    totalBytes = 0;
    peakBytes = 0;
    peakTextureCount = 0;
    width = 0;
    height = 0;
}

// Reuses the most recently released texture. Its old contents are still there, and a new texture's
// are undefined, so a borrower must write before it reads.
unsigned TexturePool::acquire() {
    if (!idle.empty()) {
        unsigned tex = idle.back();
        idle.pop_back();
        return tex;
    }
    return createTexture(width, height);
}

// Release each acquired id once: a second entry in idle would hand the same texture to two
// borrowers.
void TexturePool::release(unsigned tex) {
    if (tex != 0) idle.push_back(tex);
}

unsigned TexturePool::createTexture(int w, int h) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Mutable storage: deleteTexture re-specifies level 0 as 1x1 first.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    all.push_back(tex);
    totalBytes += textureBytes(w, h);
    peakBytes = std::max(peakBytes, totalBytes);
    peakTextureCount = std::max(peakTextureCount, static_cast<int64_t>(all.size()));
    logDebug("TexturePool: createTexture tex=" + std::to_string(tex) + " R32F " + std::to_string(w) + "x" +
             std::to_string(h) + " totalBytes=" + std::to_string(totalBytes));
    return tex;
}

// Frees idle textures only, so borrowed ones stay valid. With five idle and n = 2, three are
// deleted; a negative n counts as 0. The peak figures are not lowered.
void TexturePool::trimTo(int n) {
    const size_t keep = n > 0 ? static_cast<size_t>(n) : 0;
    int freed = 0;
    while (idle.size() > keep) {
        unsigned tex = idle.back();
        idle.pop_back();
        auto it = std::find(all.begin(), all.end(), tex);
        // The id must leave all as well, or reset would later delete a name that GL may have given
        // to another texture.
        if (it != all.end()) all.erase(it);
        deleteTexture(tex);
        // The subtraction is capped so that the total cannot fall below zero.
        totalBytes -= std::min(textureBytes(width, height), totalBytes);
        ++freed;
    }
    if (freed > 0)
        logDebug("TexturePool: trimTo(" + std::to_string(n) + ") freed " + std::to_string(freed) +
                 " textures totalBytes=" + std::to_string(totalBytes));
}

int64_t TexturePool::idleBytes() const {
    if (width <= 0 || height <= 0) return 0;
    return textureBytes(width, height) * static_cast<int64_t>(idle.size());
}

void TexturePool::zeroFill(unsigned tex) {
    const float zero = 0.0f;
    clearTexture(tex, 0, GL_RED, GL_FLOAT, &zero);
}

// Fills one whole level with a single value; null data means zero. The fallback attaches the level
// to g_clearFbo, clears it as a colour buffer and then restores the draw binding and the scissor
// test.
void clearTexture(unsigned tex, int level, unsigned format, unsigned type, const void* data) {
    if (g_useClearTexImage) {
        glClearTexImage(tex, level, format, type, data);
        return;
    }
    if (g_clearFbo == 0) glGenFramebuffers(1, &g_clearFbo);
    GLint previousDraw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_clearFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, level);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    // Buffer clears respect the scissor box, so an enabled test would leave texels outside it
    // uncleared.
    if (scissor) glDisable(GL_SCISSOR_TEST);

    const bool integer = type == GL_INT || type == GL_UNSIGNED_INT || format == GL_RG_INTEGER ||
                         format == GL_RED_INTEGER || format == GL_RGBA_INTEGER;
    if (integer) {
        GLint value[4] = {0, 0, 0, 0};
        if (data) {
            // Four bytes per component are copied, so data must supply 8 bytes for a two-channel
            // value; the remaining channels stay 0.
            size_t n = format == GL_RG_INTEGER ? 8 : format == GL_RGBA_INTEGER ? 16 : 4;
            std::memcpy(value, data, n);
        }
        glClearBufferiv(GL_COLOR, 0, value);
    } else {
        GLfloat value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (data) {
            size_t n = format == GL_RG ? 8 : format == GL_RGB ? 12 : format == GL_RGBA ? 16 : 4;
            std::memcpy(value, data, n);
        }
        glClearBufferfv(GL_COLOR, 0, value);
    }

    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Detached so that the shared framebuffer does not keep referring to a texture its owner may
    // delete.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
}

// Needs a current context with glad loaded. Both the extension flag and the function pointer are
// tested, since the clear calls through that pointer.
void detectClearTextureSupport() {
    if (GLAD_GL_ARB_clear_texture && glClearTexImage != nullptr) {
        g_useClearTexImage = true;
        logInfo("GL_ARB_clear_texture: available");
    } else {
        g_useClearTexImage = false;
        if (g_clearFbo == 0) glGenFramebuffers(1, &g_clearFbo);
        logInfo("GL_ARB_clear_texture: NOT available (using FBO fallback)");
    }
}

void forceClearTextureFallback() { g_useClearTexImage = false; }

bool clearTextureUsesFallback() { return !g_useClearTexImage; }

// Sets the caller's id to 0, so a second call does nothing. Level 0 shrinks to one texel before
// the name is deleted, which GL permits only for storage made with glTexImage2D. The active unit's
// 2D binding ends at 0.
void deleteTexture(unsigned& tex) {
    if (tex == 0) return;
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint id = tex;
    glDeleteTextures(1, &id);
    tex = 0;
}

void deleteClearFallbackFbo() {
    if (g_clearFbo != 0) {
        glDeleteFramebuffers(1, &g_clearFbo);
        // Zero lets clearTexture create a new framebuffer if it is needed again.
        g_clearFbo = 0;
    }
}

}  // namespace orvane
