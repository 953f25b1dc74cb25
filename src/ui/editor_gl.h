#pragma once
// The few GL objects of the editor windows: a framebuffer with one RGBA8
// colour texture per canvas, and the canvas textures of the draw-mask
// editor. Every call does nothing while no GL functions are loaded (the
// interface also runs headless, without a GL context).
#include <cstdint>
#include <vector>

namespace orvane::editorgl {

bool available();
// (Re)creates fbo with a w x h RGBA8 texture (linear filtering) as colour
// attachment 0; old objects are deleted first.
void createColorTarget(unsigned& fbo, unsigned& texture, int w, int h);
void deleteFramebuffer(unsigned& fbo);
void deleteTexture(unsigned& texture);

// Textures and framebuffers an ImGui draw list may still refer to: the
// frame that queued an image is rendered after the window that drew it
// closed, so its objects are handed over here and deleted only once that
// frame's draw data has been rendered (at the start of the next frame).
class RetiredObjects {
public:
    RetiredObjects() = default;
    RetiredObjects(const RetiredObjects&) = delete;
    RetiredObjects& operator=(const RetiredObjects&) = delete;
    ~RetiredObjects() { release(); }

    // Takes the name (it reads 0 afterwards); 0 is ignored.
    void retireTexture(unsigned& texture);
    void retireFramebuffer(unsigned& fbo);
    // Deletes everything handed over so far.
    void release();
    bool empty() const { return textures_.empty() && framebuffers_.empty(); }

private:
    std::vector<unsigned> textures_, framebuffers_;
};

}  // namespace orvane::editorgl
