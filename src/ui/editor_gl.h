#pragma once
// The few GL objects of the editor windows: a framebuffer with one RGBA8
// colour texture per canvas, and the canvas textures of the draw-mask
// editor. Every call does nothing while no GL functions are loaded (the
// interface also runs headless, without a GL context).
#include <cstdint>

namespace orvane::editorgl {

bool available();
// (Re)creates fbo with a w x h RGBA8 texture (linear filtering) as colour
// attachment 0; old objects are deleted first.
void createColorTarget(unsigned& fbo, unsigned& texture, int w, int h);
void deleteFramebuffer(unsigned& fbo);
void deleteTexture(unsigned& texture);

}  // namespace orvane::editorgl
