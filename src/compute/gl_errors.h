#pragma once
// GL error flags stay set until someone reads them, so a glGetError after a
// call may report a fault of any earlier call. A check drains the flags
// first; what it reads after its own call then belongs to that call.
#include <glad/gl.h>

namespace orvane {

// Reads and discards the pending error flags. Bounded: a lost context may
// keep reporting. True when one of them was GL_CONTEXT_LOST.
inline bool drainGlErrors() {
    bool lost = false;
    for (int i = 0; i < 64; ++i) {
        const GLenum err = glGetError();
        if (err == GL_NO_ERROR) break;
        if (err == GL_CONTEXT_LOST) lost = true;
    }
    return lost;
}

}  // namespace orvane
