#pragma once
// Counts element-array binds and fills made while no vertex array is bound.
// The element-array binding is state of the bound vertex array in a core
// profile: Mesa quietly keeps one for vertex array 0, strict drivers do not,
// so such a bind there can leave a mesh without indices. The recorder swaps
// glad's entry points for the duration of a scope.
#include <glad/gl.h>

namespace orvane::test {

class LooseIndexBindings {
public:
    LooseIndexBindings() {
        count_ = 0;
        bind_ = glad_glBindBuffer;
        data_ = glad_glBufferData;
        subData_ = glad_glBufferSubData;
        glad_glBindBuffer = &bind;
        glad_glBufferData = &data;
        glad_glBufferSubData = &subData;
    }
    ~LooseIndexBindings() {
        glad_glBindBuffer = bind_;
        glad_glBufferData = data_;
        glad_glBufferSubData = subData_;
    }
    LooseIndexBindings(const LooseIndexBindings&) = delete;
    LooseIndexBindings& operator=(const LooseIndexBindings&) = delete;
    int count() const { return count_; }

private:
    static void check(GLenum target) {
        if (target != GL_ELEMENT_ARRAY_BUFFER) return;
        GLint vao = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        if (vao == 0) ++count_;
    }
    static void GLAD_API_PTR bind(GLenum target, GLuint buffer) {
        check(target);
        bind_(target, buffer);
    }
    static void GLAD_API_PTR data(GLenum target, GLsizeiptr size, const void* p, GLenum usage) {
        check(target);
        data_(target, size, p, usage);
    }
    static void GLAD_API_PTR subData(GLenum target, GLintptr offset, GLsizeiptr size, const void* p) {
        check(target);
        subData_(target, offset, size, p);
    }
    static inline int count_ = 0;
    static inline PFNGLBINDBUFFERPROC bind_ = nullptr;
    static inline PFNGLBUFFERDATAPROC data_ = nullptr;
    static inline PFNGLBUFFERSUBDATAPROC subData_ = nullptr;
};

}  // namespace orvane::test
