/*
 * Builds the GL programs, meshes and off-screen targets of the preview, and draws the sky and the
 * smooth terrain with them. Drawing depends on init, which links the programs, uploads the small
 * fixed meshes and caches the uniform locations that the two passes read by slot. A filtered frame
 * starts in beginFrame, which redirects drawing off screen, goes through renderSky and then
 * renderTerrain, and ends in endFrame, which filters the image into the default framebuffer.
 * Object names double as state: 0 means not built, so passes return early or fall back on it, and
 * the delete helpers write it back so that clean-up can be repeated.
 */
#include "render/renderer.h"

#include "app/core/logger.h"
#include "render/camera.h"
#include "render/shader_source.h"

#include <glad/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>

namespace orvane {
namespace {

constexpr float kDegToRad = static_cast<float>(3.14159265358979323846 / 180.0);
constexpr float kClearColor[4] = {0.4f, 0.6f, 0.8f, 1.0f};
// The 3-D passes use a deep far plane so the sky and distant terrain fit.
constexpr float kPassNear = 1.0f;
// Both passes set this same near and far pair, so sky and terrain share one projection. Lowering
// the near plane to gain close-up detail would cost depth precision in the distance, because most
// of the depth range is spent near the camera.
constexpr float kPassFar = 100000.0f;

Renderer::ShaderSourceLoader gShaderSource = renderShaderSource;

std::string shaderSource(const std::string& name) { return gShaderSource(name); }

// Failure arrives as an exception, which init and beginFrame catch and log. The program is
// registered in the table, and shutdown deletes it through deleteAllPrograms rather than by its
// name.
unsigned buildFromEmbedded(ProgramTable& table, const std::string& name) {
    return buildRenderProgram(table, name, shaderSource(name + ".vert"), shaderSource(name + ".frag"));
}

// Works through a reference so that the caller's name becomes 0: a second call then does nothing,
// and tests such as the one on postFbo_ see the object as gone. A stale name would be dangerous,
// since GL may hand the same number out again for a new object. The helpers below follow the same
// pattern.
void deleteTexture(unsigned& tex) {
    if (!tex) return;
    glDeleteTextures(1, &tex);
    tex = 0;
}
void deleteBuffer(unsigned& buf) {
    if (!buf) return;
    glDeleteBuffers(1, &buf);
    buf = 0;
}
void deleteVertexArray(unsigned& vao) {
    if (!vao) return;
    glDeleteVertexArrays(1, &vao);
    vao = 0;
}
void deleteFramebuffer(unsigned& fbo) {
    if (!fbo) return;
    glDeleteFramebuffers(1, &fbo);
    fbo = 0;
}
void deleteRenderbuffer(unsigned& rb) {
    if (!rb) return;
    glDeleteRenderbuffers(1, &rb);
    rb = 0;
}
void deleteProgram(unsigned& prog) {
    if (!prog) return;
    glDeleteProgram(prog);
    prog = 0;
}

// A static 2-float-per-vertex mesh on attribute 0.
void makeVec2Mesh(unsigned& vao, unsigned& vbo, const float* data, size_t bytes, GLenum usage) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    glEnableVertexAttribArray(0);
    // The stride of 8 is two 4-byte floats. This call records the buffer bound at this moment in
    // the vertex array, so the buffer must be bound before it and may be unbound afterwards.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
}

// Azimuth turns from +z towards +x and elevation lifts towards +y, both in degrees. Azimuth 90
// with elevation 0 gives (1, 0, 0); azimuth 0 with elevation 30 gives about (0, 0.5, 0.866). The
// vector already has unit length, so normalize only removes rounding error.
glm::vec3 lightDirection(float azimuthDeg, float elevationDeg) {
    const float az = azimuthDeg * kDegToRad, el = elevationDeg * kDegToRad;
    return glm::normalize(
        glm::vec3(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)));
}

// Leaves the given unit active, so a later plain glBindTexture acts on that unit.
void bindTextureUnit(int unit, unsigned tex) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, tex);
}

unsigned makeSolidTexture(unsigned char grey) {
    unsigned tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const unsigned char px[4] = {grey, grey, grey, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete and would not return its colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Gives digits without a prefix, so the caller adds 0x: 36054 becomes "8cd6".
std::string hex(unsigned v) {
    std::ostringstream s;
    s << std::hex << v;
    return s.str();
}

}  // namespace

// Affects only programs built from now on; those already linked stay as they are. The FXAA program
// is built by the first beginFrame rather than by init, so a loader set between the two still
// reaches it.
void Renderer::setShaderSourceLoader(ShaderSourceLoader loader) {
    gShaderSource = loader ? loader : renderShaderSource;
}

// The result is 0 or at least 2, never 1, because a single sample smooths nothing. With a maximum
// of 8, a request for 4 gives 4, 16 gives 8, and 1 gives 0; a request for 4 with a maximum of 1
// also gives 0.
int chooseMsaaSamples(int requested, int maxSamples) {
    if (requested <= 0) return 0;
    const int samples = std::min(requested, maxSamples);
    return samples >= 2 ? samples : 0;
}

// -1 is the location GL itself reports for an absent uniform, and glUniform calls ignore it, so an
// unfilled slot is harmless where 0 could name a real uniform.
Renderer::Renderer() { uniforms_.fill(-1); }

// The GL context must still be current if anything was built. With nothing built, each deletion is
// skipped and no GL call is made.
Renderer::~Renderer() { shutdown(); }

// Stops at the first failure and returns false. Whatever was built by then stays in the fields,
// where shutdown or the destructor releases it.
bool Renderer::init() {
    programs_ = std::make_unique<ProgramTable>();
    try {
        terrainProgram_ = buildFromEmbedded(*programs_, "terrain");
    } catch (const std::exception& e) {
        logError(std::string("Renderer: terrain shader failed: ") + e.what());
        return false;
    }
    try {
        editorProgram_ = buildFromEmbedded(*programs_, "editor");
    } catch (const std::exception& e) {
        logError(std::string("Renderer: editor shader failed: ") + e.what());
        return false;
    }
    try {
        skyProgram_ = buildFromEmbedded(*programs_, "sky");
    } catch (const std::exception& e) {
        logError(std::string("Renderer: sky shader failed: ") + e.what());
        return false;
    }
    try {
        // createProgram logs a compile or link error itself and returns 0, so only a failing
        // source lookup throws here. Both routes meet in the zero test below.
        primitiveProgram_ = createProgram(shaderSource("primitive.vert"),
                                          shaderSource("primitive.frag"), "primitive");
    } catch (const std::exception& e) {
        logError(std::string("Renderer: primitive shader source missing: ") + e.what());
        primitiveProgram_ = 0;
    }
    if (!primitiveProgram_) {
        logError("Renderer: Failed to load primitive shader");
        return false;
    }

    // Corners in clip space, ordered for the four-vertex strip of renderSky: the triangles share
    // the edge between the second and third corner. Reordering them would leave part of the screen
    // uncovered.
    static const float kSkyQuad[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    makeVec2Mesh(skyVao_, skyVbo_, kSkyQuad, sizeof(kSkyQuad), GL_STATIC_DRAW);
    static const float kOverlayQuad[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    // Both triangles wind the same way: clockwise with y pointing up, which turns
    // counter-clockwise when y points down.
    static const uint32_t kOverlayIndices[] = {0, 2, 1, 1, 2, 3};
    makeVec2Mesh(overlayVao_, overlayVbo_, kOverlayQuad, sizeof(kOverlayQuad), GL_STATIC_DRAW);
    glGenBuffers(1, &overlayEbo_);
    glBindVertexArray(overlayVao_);  // the index binding belongs to the vertex array
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayEbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kOverlayIndices), kOverlayIndices, GL_STATIC_DRAW);
    buildCircleMesh();
    static const float kLine[] = {0.0f, 0.0f, 1.0f, 1.0f};
    makeVec2Mesh(lineVao_, lineVbo_, kLine, sizeof(kLine), GL_DYNAMIC_DRAW);
    lineBufferCapacity_ = 0;
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Without the block program the block view would silently draw nothing:
    // a missing or broken block shader fails start-up like any other.
    try {
        voxelProgram_ = buildFromEmbedded(*programs_, "voxel");
    } catch (const std::exception& e) {
        logError(std::string("Renderer: voxel shader failed: ") + e.what());
        return false;
    }

    // Stand-ins for missing textures: white for the shadow and occlusion
    // maps (fully lit, unoccluded), light grey for the terrain colour.
    neutralTex_ = makeSolidTexture(255);
    neutralColorTex_ = makeSolidTexture(kNeutralGrey);

    // Locations exist only in a linked program, so this has to follow the voxel, terrain and sky
    // builds.
    lookUpUniforms();
    return true;
}

// Each name table must list its uniforms in the order of the enum, because entry i goes to slot
// first + i. In the terrain table "u_MVP" is entry 14 and the first slot is 26, so it lands in
// slot 40, which is kTerMVP.
void Renderer::lookUpUniforms() {
    static const char* const kVoxel[] = {
        "u_MVP", "u_terrainSize", "u_isMask", "u_shadowEnabled", "u_aoEnabled",
        "u_specularEnabled", "u_shadowTex", "u_maskTex", "u_lightDir", "u_lightColor",
        "u_ambientColor", "u_lightIntensity", "u_cameraPos", "u_fogEnabled", "u_fogDensity",
        "u_fogHeightFalloff", "u_fogColor", "u_fogStartDistance", "u_fogMaxOpacity",
        "u_specularIntensity", "u_specularPower", "u_fresnelStrength", "u_gradientAmbientSky",
        "u_gradientAmbientGround", "u_terrainColorTex", "u_terrainColorTexSize"};
    static const char* const kTerrain[] = {
        "u_heightTex", "u_shadowTex", "u_aoTex", "u_maskTex", "u_terrainColorTex",
        "u_shadowEnabled", "u_aoEnabled", "u_specularEnabled", "u_isMask", "u_lightColor",
        "u_ambientColor", "u_lightIntensity", "u_texSize", "u_terrainSize", "u_MVP",
        "u_lightAzimuth", "u_lightElevation", "u_cameraPos", "u_fogEnabled", "u_fogDensity",
        "u_fogHeightFalloff", "u_fogColor", "u_fogStartDistance", "u_fogMaxOpacity",
        "u_specularIntensity", "u_specularPower", "u_fresnelStrength", "u_gradientAmbientSky",
        "u_gradientAmbientGround"};
    static const char* const kSky[] = {
        "u_invViewProj", "u_lightDir", "u_lightPresetIndex", "u_atmosphereEnabled",
        "u_fogEnabled", "u_fogColor", "u_fogDensity", "u_lightColor", "u_lightIntensity"};
    // The three lengths are 26, 29 and 9, together the 64 slots. These checks catch an added or
    // dropped name but not two swapped ones, which would send values to the wrong uniforms.
    static_assert(std::size(kVoxel) == kTerHeightTex - kVoxMVP);
    static_assert(std::size(kTerrain) == kSkyInvViewProj - kTerHeightTex);
    static_assert(std::size(kSky) == kUniformCount - kSkyInvViewProj);
    uniforms_.fill(-1);
    // A name that the linked program does not use also yields -1, so the passes can set each slot
    // without testing it.
    auto lookUp = [this](unsigned program, const char* const* names, size_t count, int first) {
        if (!program) return;  // program not built: its slots stay -1
        for (size_t i = 0; i < count; ++i)
            uniforms_[static_cast<size_t>(first) + i] = glGetUniformLocation(program, names[i]);
    };
    lookUp(voxelProgram_, kVoxel, std::size(kVoxel), kVoxMVP);
    lookUp(terrainProgram_, kTerrain, std::size(kTerrain), kTerHeightTex);
    lookUp(skyProgram_, kSky, std::size(kSky), kSkyInvViewProj);
}

// Can be called repeatedly, since names and counts are zeroed as their objects go. Settings such
// as the requested sample count, the height range and the terrain size survive it.
void Renderer::shutdown() {
    if (programs_) {
        glUseProgram(0);  // a program still in use would only be flagged for deletion
        deleteAllPrograms(*programs_);
        programs_.reset();
        // The table has just deleted these programs, so their names are only forgotten here.
        terrainProgram_ = editorProgram_ = skyProgram_ = voxelProgram_ = fxaaProgram_ = 0;
    }
    deleteVertexArray(skyVao_);
    deleteBuffer(skyVbo_);
    // Made by createProgram outside the table, so it needs its own deletion.
    deleteProgram(primitiveProgram_);
    deleteVertexArray(gridVao_);
    deleteBuffer(gridVbo_);
    deleteBuffer(gridEbo_);
    deleteVertexArray(overlayVao_);
    deleteBuffer(overlayVbo_);
    deleteBuffer(overlayEbo_);
    deleteVertexArray(circleVao_);
    deleteBuffer(circleVbo_);
    deleteVertexArray(lineVao_);
    deleteBuffer(lineVbo_);
    lineBufferCapacity_ = 0;
    deleteVertexArray(blockVao_);
    deleteBuffer(indirectBuffer_);
    // Deleting borrowed buffers would pull them from under the mesher that still owns them. The
    // flag returns to its default only after this test, when both names are 0.
    if (ownsBlockBuffers_) {
        deleteBuffer(blockVertexBuffer_);
        deleteBuffer(blockIndexBuffer_);
    } else {
        blockVertexBuffer_ = blockIndexBuffer_ = 0;  // borrowed from the GPU mesher
    }
    ownsBlockBuffers_ = true;
    blockIndexCount_ = 0;
    blockVertexCount_ = 0;
    drawTiles_.clear();
    commands_.clear();
    multiLevel_ = false;
    levels_.fill(VoxelLodDrawList{});
    deleteTexture(neutralTex_);
    deleteTexture(neutralColorTex_);
    destroyPostProcessTargets();
    deleteVertexArray(emptyVao_);
    chunks_.clear();
    gridIndexCount_ = gridColumns_ = gridRows_ = 0;
    uniforms_.fill(-1);
}

// glClear obeys the scissor box and the depth mask, so a closed mask would leave old depth behind.
// This is why renderSky reopens the mask when it is done.
void Renderer::clear() {
    glClearColor(kClearColor[0], kClearColor[1], kClearColor[2], kClearColor[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The caller owns the returned shader and must delete it. On failure the shader is already deleted
// and the result is 0.
unsigned Renderer::compileShader(unsigned stage, const std::string& source, const std::string& label) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // Holds 511 characters and the terminator; longer messages are cut. Zero-filling it keeps the
    // text valid if GL writes nothing.
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    logError("Renderer: Shader compile error (" + label + "): " + log);
    glDeleteShader(shader);
    return 0;
}

// Leaves both shaders to the caller whether linking works or not; createProgram deletes them after
// either result.
unsigned Renderer::linkProgram(unsigned vertexShader, unsigned fragmentShader, const std::string& name) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[512] = {};
    glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    logError("Renderer: Shader link error (" + name + "): " + log);
    glDeleteProgram(program);
    return 0;
}

unsigned Renderer::createProgram(const std::string& vertexSource, const std::string& fragmentSource,
                                 const std::string& name) {
    // Both stages are compiled before either result is tested, so one run logs the errors of both.
    const unsigned vs = compileShader(GL_VERTEX_SHADER, vertexSource, name + ".vert");
    const unsigned fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, name + ".frag");
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    const unsigned program = linkProgram(vs, fs, name);
    // A shader attached to a program is only flagged for deletion and goes when the program does,
    // so the linked program keeps working.
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

// ---------------------------------------------------------------------------
// Off-screen pass

void Renderer::setMsaaSamples(int samples) {
    // An unchanged count must not drop the targets, or setting it each frame would rebuild them
    // each frame.
    if (samples == requestedMsaaSamples_) return;
    requestedMsaaSamples_ = samples;
    // Only drops the targets; the next beginFrame finds postFbo_ at 0 and rebuilds them with the
    // new count. Call it between frames, since an endFrame straight after it has no image to show.
    destroyPostProcessTargets();
}

// Builds the FXAA program on first use, then the targets. If either fails it returns without
// binding or clearing a target, so later draws go to whichever framebuffer is bound, and endFrame
// skips the filter.
void Renderer::beginFrame(int width, int height) {
    if (!fxaaProgram_) {
        if (!programs_) programs_ = std::make_unique<ProgramTable>();
        try {
            fxaaProgram_ = buildFromEmbedded(*programs_, "fxaa");
        } catch (const std::exception& e) {
            logError(std::string("Renderer: FXAA shader failed: ") + e.what());
            return;
        }
    }
    ensurePostProcessTargets(width, height);
    if (!postFbo_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_ ? msaaFbo_ : postFbo_);
    // A scissor box left on by earlier drawing would clip the clear below as well as the passes.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    clear();
}

// Costs nothing while the size stays the same, and otherwise rebuilds everything. The
// single-sampled target is mandatory; the multisampled one is an extra whose failure leaves the
// first usable. A zero width or height gives an incomplete framebuffer and takes the failure path.
void Renderer::ensurePostProcessTargets(int width, int height) {
    if (postFbo_ && width == postWidth_ && height == postHeight_) return;
    destroyPostProcessTargets();
    // Stored after the old targets are destroyed, because destroyPostProcessTargets resets both to
    // 0.
    postWidth_ = width;
    postHeight_ = height;

    glGenTextures(1, &postColorTex_);
    glBindTexture(GL_TEXTURE_2D, postColorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps filter reads at the border from wrapping round to the opposite edge of the
    // image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &postDepthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, postDepthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenFramebuffers(1, &postFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, postFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, postColorTex_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, postDepthRb_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Failing here leaves postFbo_ at 0, which is how beginFrame and endFrame learn that there is
    // no off-screen pass.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("Renderer: Post-process FBO incomplete (status: " + std::to_string(status) + ")");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        destroyPostProcessTargets();
        return;
    }

    if (requestedMsaaSamples_ > 0) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        const int samples = chooseMsaaSamples(requestedMsaaSamples_, maxSamples);
        if (samples >= 2) {
            // Each later step runs only while ok holds: msaaSetupFailed has deleted and zeroed the
            // names, so going on would work on object 0.
            bool ok = true;
            glGenTextures(1, &msaaColorTex_);
            if (!msaaColorTex_) {
                msaaSetupFailed("glGenTextures returned 0");
                ok = false;
            }
            if (ok) {
                glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, msaaColorTex_);
                // The format matches postColorTex_, as a multisample resolve requires. Fixed
                // sample locations (GL_TRUE) are required because this texture shares a
                // framebuffer with a renderbuffer, and both must have the same sample count.
                glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA8, width, height,
                                        GL_TRUE);
                glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
                glGenRenderbuffers(1, &msaaDepthRb_);
                if (!msaaDepthRb_) {
                    msaaSetupFailed("glGenRenderbuffers returned 0");
                    ok = false;
                }
            }
            if (ok) {
                glBindRenderbuffer(GL_RENDERBUFFER, msaaDepthRb_);
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24,
                                                 width, height);
                glGenFramebuffers(1, &msaaFbo_);
                if (!msaaFbo_) {
                    msaaSetupFailed("glGenFramebuffers returned 0");
                    ok = false;
                }
            }
            if (ok) {
                glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                       GL_TEXTURE_2D_MULTISAMPLE, msaaColorTex_, 0);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                          msaaDepthRb_);
                const GLenum msaaStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
                if (msaaStatus != GL_FRAMEBUFFER_COMPLETE)
                    msaaSetupFailed(("incomplete FBO status 0x" + hex(msaaStatus)).c_str());
            }
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // A core profile refuses to draw without a vertex array, even when no attribute is read. This
    // one does not depend on the size, so it outlives target rebuilds and goes only in shutdown.
    if (!emptyVao_) glGenVertexArrays(1, &emptyVao_);
}

// Removes only the multisampled objects, whichever of them exist. With msaaFbo_ at 0, beginFrame
// draws straight into postFbo_ and endFrame skips the resolve. Multisampling is not tried again
// until the targets are rebuilt.
void Renderer::msaaSetupFailed(const char* reason) {
    logError(std::string("Renderer: MSAA setup failed (") + reason +
             ") \xE2\x80\x94 falling back to FXAA only");
    deleteFramebuffer(msaaFbo_);
    deleteTexture(msaaColorTex_);
    deleteRenderbuffer(msaaDepthRb_);
}

void Renderer::destroyPostProcessTargets() {
    // Framebuffers go before their attachments, because a texture or renderbuffer still attached
    // to one would keep its storage.
    deleteFramebuffer(msaaFbo_);
    deleteTexture(msaaColorTex_);
    deleteRenderbuffer(msaaDepthRb_);
    deleteFramebuffer(postFbo_);
    deleteTexture(postColorTex_);
    deleteRenderbuffer(postDepthRb_);
    postWidth_ = postHeight_ = 0;
}

void Renderer::endFrame(int x, int y, int width, int height) {
    if (!postFbo_ || !fxaaProgram_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    // The filter reads postColorTex_, so the multisampled image must first be averaged into it.
    // Only colour is copied, as nothing after this needs depth.
    if (msaaFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, postFbo_);
        // A multisample resolve must not scale, so nearest and linear
        // filtering resolve alike; linear is what the pass asks for.
        glBlitFramebuffer(0, 0, postWidth_, postHeight_, 0, 0, postWidth_, postHeight_,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    // Also ends drawing into postFbo_ before its texture is sampled; reading a texture that is the
    // current render target gives undefined results.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(x, y, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(fxaaProgram_);
    bindTextureUnit(0, postColorTex_);
    glUniform1i(glGetUniformLocation(fxaaProgram_, "u_screenTex"), 0);
    // The size of one source pixel in texture coordinates, taken from the off-screen image and not
    // from the destination rectangle: 1280 × 720 gives about 0.00078 and 0.00139.
    glUniform2f(glGetUniformLocation(fxaaProgram_, "u_rcpFrame"), 1.0f / static_cast<float>(postWidth_),
                1.0f / static_cast<float>(postHeight_));
    glBindVertexArray(emptyVao_);
    // No attributes are enabled in this vertex array, so the vertex shader has to derive the three
    // positions from the vertex index.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glEnable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// Smooth terrain

void Renderer::setGridResolution(int terrainWidth, int terrainDepth, int maxResolution) {
    terrainWidth_ = static_cast<float>(terrainWidth);
    terrainDepth_ = static_cast<float>(terrainDepth);
    // Each axis is capped on its own: a 4096 × 1024 terrain with a limit of 2048 gets 2048 columns
    // and 1024 rows, so the spacing may differ between the axes.
    const int columns = std::min(terrainWidth, maxResolution);
    const int rows = std::min(terrainDepth, maxResolution);
    if (columns == gridColumns_ && rows == gridRows_ && gridVao_) return;
    gridColumns_ = columns;
    gridRows_ = rows;
    buildGridMesh();
}

// Builds the geometry in memory before deleting the old GL objects. The chunks stay on the CPU
// side, where renderTerrain tests their boxes and takes their index ranges.
void Renderer::buildGridMesh() {
    const TerrainGridGeometry g = buildTerrainGrid(gridColumns_, gridRows_, terrainWidth_,
                                                   terrainDepth_, minHeight_, maxHeight_);
    chunks_ = g.chunks;
    gridIndexCount_ = static_cast<int>(g.indices.size());
    deleteVertexArray(gridVao_);
    deleteBuffer(gridVbo_);
    deleteBuffer(gridEbo_);
    glGenVertexArrays(1, &gridVao_);
    glGenBuffers(1, &gridVbo_);
    glGenBuffers(1, &gridEbo_);
    glBindVertexArray(gridVao_);
    glBindBuffer(GL_ARRAY_BUFFER, gridVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(float)),
                 g.vertices.data(), GL_DYNAMIC_DRAW);
    // This binding is stored in the vertex array, so gridVao_ must be bound here.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gridEbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(uint32_t)),
                 g.indices.data(), GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Moves only the tops and bottoms of the chunk boxes, with no GL work, and keeps the range for the
// next buildGridMesh. The range must enclose the drawn heights: if it is too tight, chunks that
// are still in view get culled.
void Renderer::setHeightRange(float minHeight, float maxHeight) {
    minHeight_ = minHeight;
    maxHeight_ = maxHeight;
    for (TerrainChunk& c : chunks_) {
        c.aabbMin.y = minHeight;
        c.aabbMax.y = maxHeight;
    }
}

void Renderer::renderTerrain(unsigned heightTexture, Camera& camera, int terrainWidth,
                             int terrainDepth, float lightAzimuth, float lightElevation,
                             int viewportWidth, int viewportHeight, bool shadows,
                             bool ambientOcclusion, bool specular, unsigned shadowTexture,
                             unsigned aoTexture, const glm::vec3& lightColor,
                             const glm::vec3& ambientColor, float lightIntensity, bool maskMode,
                             unsigned maskTexture, bool fog, float fogDensity,
                             float fogHeightFalloff, const glm::vec3& fogColor,
                             float fogStartDistance, float fogMaxOpacity, float specularIntensity,
                             float specularPower, float fresnelStrength,
                             const glm::vec3& gradientAmbientSky,
                             const glm::vec3& gradientAmbientGround, unsigned terrainColorTexture) {
    lastDrawnChunks_ = 0;
    // lastDrawnChunks_ is reset before this test, so a skipped pass reports 0 and not the previous
    // count. The grid comes from setGridResolution, not from init.
    if (!gridVao_ || gridIndexCount_ == 0 || !terrainProgram_) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glUseProgram(terrainProgram_);

    // Missing shadow and occlusion maps read as fully lit and unoccluded; a
    // missing colour texture (a fresh standalone start has none) as neutral
    // grey rather than the heights. A missing mask falls back to the heights.
    const unsigned white = neutralTex_ ? neutralTex_ : heightTexture;
    const unsigned grey = neutralColorTex_ ? neutralColorTex_ : heightTexture;
    bindTextureUnit(1, shadowTexture ? shadowTexture : white);
    bindTextureUnit(2, aoTexture ? aoTexture : white);
    bindTextureUnit(3, maskMode && maskTexture ? maskTexture : heightTexture);
    // Mask mode takes the grey texture even when a terrain colour texture was passed in.
    bindTextureUnit(4, !maskMode && terrainColorTexture ? terrainColorTexture : grey);
    // Bound last so that unit 0 is the active one when the pass is over.
    bindTextureUnit(0, heightTexture);
    const int* u = uniforms_.data();
    glUniform1i(u[kTerHeightTex], 0);
    glUniform1i(u[kTerShadowTex], 1);
    glUniform1i(u[kTerAoTex], 2);
    glUniform1i(u[kTerMaskTex], 3);
    glUniform1i(u[kTerTerrainColorTex], 4);

    glUniform1i(u[kTerShadowEnabled], shadows ? 1 : 0);
    glUniform1i(u[kTerAoEnabled], ambientOcclusion ? 1 : 0);
    glUniform1i(u[kTerSpecularEnabled], specular ? 1 : 0);
    glUniform1i(u[kTerIsMask], maskMode ? 1 : 0);
    glUniform3fv(u[kTerLightColor], 1, glm::value_ptr(lightColor));
    glUniform3fv(u[kTerAmbientColor], 1, glm::value_ptr(ambientColor));
    glUniform1f(u[kTerLightIntensity], lightIntensity);
    const float tw = static_cast<float>(terrainWidth), td = static_cast<float>(terrainDepth);
    glUniform2f(u[kTerTexSize], tw, td);
    glUniform2f(u[kTerTerrainSize], tw, td);

    // Changes the caller's camera: the field of view is kept, but the aspect and planes set here
    // remain after the call. The viewport height is a divisor and must not be 0.
    camera.setPerspective(camera.fov(),
                          static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight),
                          kPassNear, kPassFar);
    // The same matrix places the vertices and yields the culling planes, so what is culled matches
    // what would be drawn.
    const glm::mat4 viewProj = camera.viewProjectionMatrix();
    glUniformMatrix4fv(u[kTerMVP], 1, GL_FALSE, glm::value_ptr(viewProj));

    glUniform1f(u[kTerLightAzimuth], lightAzimuth);
    glUniform1f(u[kTerLightElevation], lightElevation);
    const glm::vec3 eye = camera.position();
    glUniform3fv(u[kTerCameraPos], 1, glm::value_ptr(eye));
    glUniform1i(u[kTerFogEnabled], fog ? 1 : 0);
    glUniform1f(u[kTerFogDensity], fogDensity);
    glUniform1f(u[kTerFogHeightFalloff], fogHeightFalloff);
    glUniform3fv(u[kTerFogColor], 1, glm::value_ptr(fogColor));
    glUniform1f(u[kTerFogStartDistance], fogStartDistance);
    glUniform1f(u[kTerFogMaxOpacity], fogMaxOpacity);
    glUniform1f(u[kTerSpecularIntensity], specularIntensity);
    glUniform1f(u[kTerSpecularPower], specularPower);
    glUniform1f(u[kTerFresnelStrength], fresnelStrength);
    glUniform3fv(u[kTerGradientAmbientSky], 1, glm::value_ptr(gradientAmbientSky));
    glUniform3fv(u[kTerGradientAmbientGround], 1, glm::value_ptr(gradientAmbientGround));

    // Enabled for this pass alone and switched off at the end, so that other meshes need not
    // follow the grid's winding.
    glEnable(GL_CULL_FACE);
    glBindVertexArray(gridVao_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gridEbo_);
    // Without chunks the whole grid goes out in one draw, and lastDrawnChunks_ stays 0.
    if (chunks_.empty()) {
        glDrawElements(GL_TRIANGLES, gridIndexCount_, GL_UNSIGNED_INT, nullptr);
    } else {
        FrustumPlanes planes;
        extractFrustumPlanes(viewProj, planes);
        for (const TerrainChunk& c : chunks_) {
            if (chunkCulling_ && !aabbInFrustum(planes, c.aabbMin, c.aabbMax)) continue;
            // With an index buffer bound, the last argument is a byte offset and not an index: a
            // chunk starting at index 6000 needs 24000, as each index takes 4 bytes.
            glDrawElements(GL_TRIANGLES, c.indexCount, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(c.firstIndexOffset)));
            ++lastDrawnChunks_;
        }
    }
    glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
}

// Has to run before the terrain: it ignores depth and covers the whole viewport, so it would paint
// over anything drawn earlier. Like renderTerrain it replaces the camera's aspect and planes.
void Renderer::renderSky(Camera& camera, int viewportWidth, int viewportHeight, float lightAzimuth,
                         float lightElevation, int lightPresetIndex, const glm::vec3& lightColor,
                         float lightIntensity, bool atmosphere, bool fog, const glm::vec3& fogColor,
                         float fogDensity) {
    if (!skyProgram_ || !skyVao_) return;
    // With the test off and the mask closed, the cleared depth stays untouched and terrain at any
    // distance within the far plane can cover the sky.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram_);
    camera.setPerspective(camera.fov(),
                          static_cast<float>(viewportWidth) / static_cast<float>(viewportHeight),
                          kPassNear, kPassFar);
    // The inverse takes clip-space points, such as the corners of the quad, back to world space.
    const glm::mat4 inv = glm::inverse(camera.viewProjectionMatrix());
    const int* u = uniforms_.data();
    glUniformMatrix4fv(u[kSkyInvViewProj], 1, GL_FALSE, glm::value_ptr(inv));
    // The sky takes a direction where the terrain program takes the two angles, so both passes
    // need the same angles for the sun and the shading to agree.
    const glm::vec3 L = lightDirection(lightAzimuth, lightElevation);
    glUniform3fv(u[kSkyLightDir], 1, glm::value_ptr(L));
    glUniform1i(u[kSkyLightPresetIndex], lightPresetIndex);
    glUniform1i(u[kSkyAtmosphereEnabled], atmosphere ? 1 : 0);
    glUniform1i(u[kSkyFogEnabled], fog ? 1 : 0);
    glUniform3fv(u[kSkyFogColor], 1, glm::value_ptr(fogColor));
    glUniform1f(u[kSkyFogDensity], fogDensity);
    glUniform3fv(u[kSkyLightColor], 1, glm::value_ptr(lightColor));
    glUniform1f(u[kSkyLightIntensity], lightIntensity);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

}  // namespace orvane
