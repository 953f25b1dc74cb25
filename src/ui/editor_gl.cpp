/*
 * Makes and deletes the framebuffer and texture pairs the editor canvases draw into, with the name
 * 0 meaning that there is no object. Deleting or retiring a name also zeroes the caller's
 * variable, so a second call finds nothing to do. Retired names wait in two lists until release()
 * passes them to the delete helpers.
 */
#include "ui/editor_gl.h"

#include <glad/gl.h>

namespace orvane::editorgl {

bool available() { return glad_glGenTextures != nullptr && glad_glGenFramebuffers != nullptr; }

void deleteFramebuffer(unsigned& fbo) {
    if (fbo != 0 && available()) glDeleteFramebuffers(1, &fbo);
    fbo = 0;
}

void deleteTexture(unsigned& texture) {
    if (texture != 0 && available()) glDeleteTextures(1, &texture);
    texture = 0;
}

void RetiredObjects::retireTexture(unsigned& texture) {
    if (texture != 0) textures_.push_back(texture);
    texture = 0;
}

void RetiredObjects::retireFramebuffer(unsigned& fbo) {
    if (fbo != 0) framebuffers_.push_back(fbo);
    fbo = 0;
}

void RetiredObjects::release() {
    for (unsigned& fbo : framebuffers_) deleteFramebuffer(fbo);
    for (unsigned& texture : textures_) deleteTexture(texture);
    framebuffers_.clear();
    textures_.clear();
}

void createColorTarget(unsigned& fbo, unsigned& texture, int w, int h) {
    deleteFramebuffer(fbo);
    deleteTexture(texture);
    if (!available() || w <= 0 || h <= 0) return;
    // Both bindings are put back at the end, so code that was drawing to another target carries on
    // there.
    GLint previousTexture = 0, previousFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
}

}  // namespace orvane::editorgl
