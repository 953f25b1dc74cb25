#pragma once
// World-size R32F textures handed out and taken back by every node run, and
// the texture helpers the whole program shares (clear with a fallback for
// drivers without GL_ARB_clear_texture, delete with a 1x1 shrink first).
#include <cstdint>
#include <vector>

namespace orvane {

class TexturePool {
public:
    TexturePool() = default;
    ~TexturePool();
    TexturePool(const TexturePool&) = delete;
    TexturePool& operator=(const TexturePool&) = delete;

    // reset(), then every texture of the pool will be width x height.
    void init(int width, int height);
    // Deletes every texture the pool owns; lists, statistics and size to 0.
    void reset();
    // The last released texture, or a new one when none is idle.
    unsigned acquire();
    // Makes a handed-out texture idle again; 0 is ignored. No checks: each
    // acquisition is released at most once, and only into its own pool.
    void release(unsigned tex);
    // Creates a texture owned by the pool (counted in all, not idle).
    unsigned createTexture(int width, int height);
    // Deletes idle textures (last released first) until at most n are idle.
    void trimTo(int n);
    int64_t idleBytes() const;
    // Level 0 cleared to 0.0.
    void zeroFill(unsigned tex);

    int width = 0;
    int height = 0;
    std::vector<unsigned> idle;
    std::vector<unsigned> all;
    int64_t totalBytes = 0;
    int64_t peakBytes = 0;
    int64_t peakTextureCount = 0;
};

// Sets every texel of the level to *data (null = zero), with glClearTexImage
// when the extension is there and through a shared framebuffer otherwise.
void clearTexture(unsigned tex, int level, unsigned format, unsigned type, const void* data);
// Chooses the clear path once the GL context and loader are ready; logs it.
void detectClearTextureSupport();
// Makes clearTexture use the framebuffer path even where the extension
// exists (the only way to exercise it on drivers that all have it).
void forceClearTextureFallback();
bool clearTextureUsesFallback();
// Shrinks level 0 to a 1x1 R8 image, deletes the texture and sets the id to 0.
void deleteTexture(unsigned& tex);
// Deletes the shared fallback framebuffer, if any.
void deleteClearFallbackFbo();

}  // namespace orvane
