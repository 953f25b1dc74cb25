/*
 * Checks the renderer on a live GL context, either by comparing pixels it drew with colours worked
 * out on the CPU or by asking GL about the objects it holds. The fixture initialises one renderer
 * per test and shuts it down afterwards, and most drawing goes into a small off-screen target that
 * is read back at its centre. The frame tests read the window's default framebuffer instead,
 * because that is where endFrame composites. Tests that break a shader on purpose must also put
 * the shader loader back and discard the driver messages they caused.
 */
#include "render/camera.h"
#include "render/renderer.h"
#include "render/shader_source.h"

#include "app/core/logger.h"
#include "support/gl_context.h"

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orvane {
namespace {

using test::GlTest;

// A small RGBA8 + depth framebuffer to draw into and read back.
struct Target {
    // The size serves both the storage and the viewport. Tests that probe the centre use an odd
    // size such as 33, where pixel 16 has 16 pixels on either side.
    int w = 0, h = 0;
    GLuint fbo = 0, color = 0, depth = 0;
    // Leaves the new framebuffer bound and the viewport set to its size, so creating a target
    // redirects whatever is drawn next.
    Target(int width, int height) : w(width), h(height) {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glGenFramebuffers(1, &fbo);
        // The attachment calls below act on the bound framebuffer, so it has to be bound first.
        bind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    // Needs a current context. The targets are locals of the test bodies and are therefore gone
    // before the fixture's TearDown runs.
    ~Target() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
    // The viewport is not part of a framebuffer's state and has to be set along with the binding.
    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
    }
    // Coordinates count from the bottom left, as GL does. Only the read binding is changed, so
    // drawing continues into the same framebuffer after a probe.
    std::array<int, 3> pixel(int x, int y) const {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        unsigned char p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};

std::array<int, 3> toBytes(const glm::vec3& c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b)};
}

void expectColorNear(const std::array<int, 3>& got, const std::array<int, 3>& want, int tol,
                     const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i << " got (" << got[0] << ","
                                          << got[1] << "," << got[2] << ") want (" << want[0]
                                          << "," << want[1] << "," << want[2] << ")";
}

// A single texel gives the same colour at every texture coordinate, so the expected result does
// not depend on where the terrain is sampled.
GLuint makeRgbTexture(unsigned char r, unsigned char g, unsigned char b) {
    GLuint tex = 0;
    const unsigned char px[4] = {r, g, b, 255};
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // The default minifying filter wants mipmaps. This texture has one level only and would be
    // incomplete, and sampled as black, without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

class RendererGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;  // no context: do not touch GL
        ASSERT_TRUE(renderer_.init());
    }
    void TearDown() override {
        // Also runs after tests that have already called shutdown themselves, which is allowed.
        renderer_.shutdown();
        GlTest::TearDown();
    }

    // Everything off: no shadows, occlusion, specular or fog.
    void drawFlatTerrain(GLuint heightTex, Camera& cam, int size, int vw, int vh, GLuint colorTex,
                         bool maskMode = false, GLuint maskTex = 0, bool fog = false) {
        // The fog colour is magenta, so fog that leaks into a picture meant to be without it shows
        // up as a green channel that is too low.
        renderer_.renderTerrain(heightTex, cam, size, size, 30.0f, 45.0f, vw, vh, false, false,
                                false, 0, 0, glm::vec3(1.0f), glm::vec3(0.3f), 1.0f, maskMode,
                                maskTex, fog, 0.05f, 0.0f, glm::vec3(1, 0, 1), 0.0f, 1.0f, 0.5f,
                                32.0f, 0.5f, glm::vec3(0.5f), glm::vec3(0.2f), colorTex);
    }

    // A camera straight above the map centre looking down.
    static Camera overhead() {
        // The pitch stops at -89 because at -90 the view direction would lie on the up axis and
        // leave the sideways direction undefined. From a height of 100 the one degree moves the
        // centre of view by about 1.7 blocks, still close to the middle of the map.
        Camera cam;
        cam.setPosition(0, 100, 0);
        cam.setYaw(-90);
        cam.setPitch(-89);
        return cam;
    }

    Renderer renderer_;
};

TEST_F(RendererGl, InitBuildsProgramsAndCachesEveryTerrainAndSkyUniform) {
    EXPECT_NE(renderer_.terrainProgram(), 0u);
    EXPECT_NE(renderer_.skyProgram(), 0u);
    ASSERT_NE(renderer_.programs(), nullptr);
    // The table is looked up by name, so these strings must match the names the renderer
    // registers.
    EXPECT_EQ(renderer_.programs()->count("terrain"), 1u);
    EXPECT_EQ(renderer_.programs()->count("sky"), 1u);
    EXPECT_EQ(renderer_.programs()->count("voxel"), 1u);
    EXPECT_NE(renderer_.voxelProgram(), 0u);
    // Every cached uniform, the block program's included, is in use.
    for (int s = 0; s < Renderer::kUniformCount; ++s)
        EXPECT_GE(renderer_.uniformLocation(static_cast<Renderer::Uniform>(s)), 0) << "slot " << s;
}

// A program whose source is missing or does not compile fails start-up with
// its own ERROR line; the block program is no exception.
std::string withoutVoxelVertexStage(const std::string& name) {
    // Fails for one stage and passes all other names on to the embedded sources, so the failure
    // can be traced to a single program.
    if (name == "voxel.vert") throw std::runtime_error("missing embedded shader render/voxel.vert");
    return renderShaderSource(name);
}
std::string withBrokenVoxelFragmentStage(const std::string& name) {
    // The source is found but does not compile, because it calls a function that is not declared.
    // This takes a different path through init than a missing source.
    if (name == "voxel.frag") return "#version 430 core\nvoid main() { undefined_call(); }\n";
    return renderShaderSource(name);
}
std::string withoutPrimitiveStage(const std::string& name) {
    if (name == "primitive.frag") throw std::runtime_error("missing embedded shader render/primitive.frag");
    return renderShaderSource(name);
}

TEST_F(RendererGl, InitFailsWhenAProgramCannotBeBuilt) {
    // The log is written to orvane.log in the working directory, which is the file read back
    // below.
    Logger::instance().init(".");
    struct Case {
        Renderer::ShaderSourceLoader loader;
        const char* line;
    };
    // The second line stops after the prefix because the rest is the driver's own compile message
    // and differs between drivers.
    const Case cases[] = {
        {withoutVoxelVertexStage, "Renderer: voxel shader failed: missing embedded shader render/voxel.vert"},
        {withBrokenVoxelFragmentStage, "Renderer: voxel shader failed: "},
        {withoutPrimitiveStage, "Renderer: Failed to load primitive shader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Renderer r;
        // The loader belongs to the class, not to the object, so it affects each renderer
        // initialised from here on. It must be set before init and taken back straight after, or
        // the following tests would fail to start.
        Renderer::setShaderSourceLoader(c.loader);
        const bool ok = r.init();
        Renderer::setShaderSourceLoader(nullptr);
        gl_->takeMessages();  // the broken stage's compile report is expected here
        EXPECT_FALSE(ok);
        // Holds for the third case too, where the voxel sources are intact: a failed init leaves
        // no program behind.
        EXPECT_EQ(r.voxelProgram(), 0u);
        std::ifstream in("orvane.log");
        std::stringstream log;
        log << in.rdbuf();
        EXPECT_NE(log.str().find(c.line), std::string::npos);
        // Shutdown after a failed init must work as well.
        r.shutdown();
    }
    // The embedded sources build again once restored.
    Renderer r;
    EXPECT_TRUE(r.init());
    EXPECT_NE(r.voxelProgram(), 0u);
    r.shutdown();
}

TEST_F(RendererGl, ShutdownDeletesEverythingAndIsSafeTwice) {
    // The names are copied now because shutdown resets the getters to 0, and the checks below need
    // the old ones.
    const GLuint terrain = renderer_.terrainProgram();
    renderer_.setGridResolution(64, 64, 64);
    const GLuint vao = renderer_.gridVertexArray();
    renderer_.setMsaaSamples(0);
    // One complete frame makes sure that the FXAA program and the off-screen framebuffer exist;
    // otherwise their deletion would not be tested at all.
    renderer_.beginFrame(16, 16);
    renderer_.endFrame(0, 0, 16, 16);
    const GLuint fxaa = renderer_.fxaaProgram();
    const GLuint post = renderer_.postFramebuffer();
    ASSERT_NE(fxaa, 0u);
    ASSERT_NE(post, 0u);
    renderer_.shutdown();
    // A program that is still in use is only marked for deletion and glIsProgram keeps returning
    // true, so this also shows that shutdown did not leave it current.
    EXPECT_FALSE(glIsProgram(terrain));
    EXPECT_FALSE(glIsProgram(fxaa));
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsFramebuffer(post));
    EXPECT_EQ(renderer_.terrainProgram(), 0u);
    EXPECT_EQ(renderer_.gridIndexCount(), 0);
    EXPECT_EQ(renderer_.programs(), nullptr);
    // The second call finds nothing left to delete and must not raise a GL error.
    renderer_.shutdown();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // And it can come back.
    EXPECT_TRUE(renderer_.init());
}

TEST_F(RendererGl, GridResolutionClampsAndRebuildsOnlyOnChange) {
    // Set before the grid is built, so the chunk boxes checked below must have picked up this
    // range.
    renderer_.setHeightRange(-20, 300);
    renderer_.setGridResolution(1024, 1024, 2048);
    EXPECT_EQ(renderer_.gridColumns(), 1024);
    EXPECT_EQ(renderer_.gridRows(), 1024);
    // A chunk is 32 cells wide, so 1024 columns make 32 chunks in each direction.
    EXPECT_EQ(renderer_.chunks().size(), 32u * 32u);
    // 1024 vertices in a row enclose 1023 cells, and each cell is two triangles or six indices.
    EXPECT_EQ(renderer_.gridIndexCount(), 1023 * 1023 * 6);
    // The last chunk is one cell short in both directions: 31 chunks of 32 cells plus 31 cells
    // make the 1023 of a row.
    EXPECT_EQ(renderer_.chunks().back().indexCount, 31 * 31 * 6);
    // Assertions inside the loop stop at the first bad box instead of reporting up to 1024 of
    // them.
    for (const TerrainChunk& c : renderer_.chunks()) {
        ASSERT_EQ(c.aabbMin.y, -20.0f);
        ASSERT_EQ(c.aabbMax.y, 300.0f);
    }
    GLint vboSize = 0;
    const GLuint vao = renderer_.gridVertexArray();
    // The vertex array name stands in for the whole mesh: an unchanged name here means the buffers
    // were kept.
    renderer_.setGridResolution(1024, 1024, 2048);  // same counts: nothing rebuilt
    EXPECT_EQ(renderer_.gridVertexArray(), vao);
    EXPECT_TRUE(glIsVertexArray(vao));
    renderer_.setGridResolution(1024, 1024, 4096);  // clamp changes nothing either
    EXPECT_EQ(renderer_.gridVertexArray(), vao);

    // The third argument caps the vertices per side. The grid drops to 512 columns while the
    // terrain keeps its width of 1024, so the same area is covered with cells about twice as wide.
    renderer_.setGridResolution(1024, 1024, 512);
    EXPECT_EQ(renderer_.gridColumns(), 512);
    EXPECT_EQ(renderer_.chunks().size(), 16u * 16u);
    EXPECT_FLOAT_EQ(renderer_.terrainWidth(), 1024.0f);
    // A rebuild keeps the stored height range.
    EXPECT_EQ(renderer_.chunks().front().aabbMin.y, -20.0f);
    EXPECT_EQ(renderer_.chunks().front().aabbMax.y, 300.0f);
    // The index buffer binding is stored in the vertex array, so the array has to be bound before
    // the query can find the buffer.
    glBindVertexArray(renderer_.gridVertexArray());
    GLint ebo = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(ebo));
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &vboSize);
    // Four bytes per index. The grid has 512 × 512 = 262144 vertices, more than a 16-bit index can
    // address.
    EXPECT_EQ(vboSize, 511 * 511 * 6 * 4);
    glBindVertexArray(0);
}

// Returns the whole log, or an empty string if the file cannot be opened. An empty result makes
// the searches for expected lines fail, but a search for a line that must be absent would pass.
std::string readLog() {
    std::ifstream in("orvane.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(RendererGl, CreateProgramLogsCompileAndLinkFailuresAndReturnsZero) {
    Logger::instance().init(".");
    // The smallest stages that compile and link. Each failing case below replaces just the part it
    // is about, so the error has one possible source.
    const std::string vs = "#version 430 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fs = "#version 430 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const std::string bad = "#version 430 core\nvoid main() { this is not glsl; }\n";
    const unsigned good = renderer_.createProgram(vs, fs, "probe");
    EXPECT_NE(good, 0u);
    EXPECT_TRUE(glIsProgram(good));
    // The program is not kept in the renderer's table; the caller owns it and deletes it.
    glDeleteProgram(good);

    // The label ends up in the log with the stage added, here as broken.frag.
    EXPECT_EQ(renderer_.createProgram(vs, bad, "broken"), 0u);
    // Both stages are tried, so both failures are reported by their labels.
    EXPECT_EQ(renderer_.createProgram(bad, bad, "twice"), 0u);
    // A fragment stage reading a varying the vertex stage does not write fails to link.
    const std::string needs = "#version 430 core\nin vec3 v_missing;\nout vec4 c;\n"
                              "void main() { c = vec4(v_missing, 1.0); }\n";
    // Both stages compile on their own, so this failure can only appear at the link step and
    // carries the label without a stage.
    EXPECT_EQ(renderer_.createProgram(vs, needs, "unlinked"), 0u);
    // The log is closed before it is read so that no line is still waiting in a buffer.
    Logger::instance().close();
    const std::string log = readLog();
    EXPECT_NE(log.find("[ERROR] Renderer: Shader compile error (broken.frag): "), std::string::npos) << log;
    // The vertex stage of this pair is valid, so a report against it would mean that the stages or
    // their labels are mixed up.
    EXPECT_EQ(log.find("(broken.vert)"), std::string::npos) << log;
    EXPECT_NE(log.find("Renderer: Shader compile error (twice.vert): "), std::string::npos) << log;
    EXPECT_NE(log.find("Renderer: Shader compile error (twice.frag): "), std::string::npos) << log;
    EXPECT_NE(log.find("Renderer: Shader link error (unlinked): "), std::string::npos) << log;
    // High-severity driver messages of the deliberate failures are expected here.
    gl_->clearMessages();
}

TEST_F(RendererGl, ClearFillsTheBoundFramebuffer) {
    Target t(8, 8);
    t.bind();
    renderer_.clear();
    // The renderer's clear colour is (0.4, 0.6, 0.8); times 255 that gives these bytes. The frame
    // tests further down look for the same three numbers.
    expectColorNear(t.pixel(3, 5), {102, 153, 204}, 1, "clear");
}

TEST_F(RendererGl, FlatTerrainWithEverythingOffIsBaseTimesPoint805) {
    const int size = 64;
    // A constant height gives the same upward normal everywhere, so the light has one value over
    // the map. The height of 3 lies inside the range set on the next line, so the chunks are not
    // culled.
    GLuint height = test::makeTextureR32F(size, size, std::vector<float>(size * size, 3.0f));
    renderer_.setHeightRange(-10, 10);
    renderer_.setGridResolution(size, size, 2048);
    // The centre pixel looks along the camera's forward vector because the size is odd.
    Target t(33, 33);
    struct Case {
        const char* what;
        GLuint colorTex;
        glm::vec3 base;
    };
    GLuint ochre = makeRgbTexture(200, 150, 60);
    for (const Case& c : {Case{"colour texture", ochre, glm::vec3(200, 150, 60) / 255.0f},
                          Case{"no colour texture", 0u, glm::vec3(Renderer::kNeutralGrey / 255.0f)}}) {
        t.bind();
        renderer_.clear();
        Camera cam = overhead();
        drawFlatTerrain(height, cam, size, t.w, t.h, c.colorTex);
        // For the ochre texture the expected bytes are (161, 121, 48).
        // FogTintsDistantTerrainTowardsTheFogColour gets the same factor with the sky and ground
        // ambient and the specular strength all at 0, so none of those contributes here.
        expectColorNear(t.pixel(16, 16), toBytes(c.base * 0.805f), 2, c.what);
        // The pass leaves the camera's perspective at near 1, far 100000.
        EXPECT_FLOAT_EQ(cam.nearPlane(), 1.0f);
        EXPECT_FLOAT_EQ(cam.farPlane(), 100000.0f);
    }
    glDeleteTextures(1, &ochre);
    glDeleteTextures(1, &height);
}

TEST_F(RendererGl, MaskModeShowsTheMaskInGreyWithoutLightOrFog) {
    const int size = 64;
    GLuint height = test::makeTextureR32F(size, size);
    // Half of full scale reads back as 128, after rounding 127.5.
    GLuint mask = test::makeTextureR32F(size, size, std::vector<float>(size * size, 0.5f));
    renderer_.setGridResolution(size, size, 2048);
    Target t(33, 33);
    t.bind();
    renderer_.clear();
    Camera cam = overhead();
    // Fog is switched on with a magenta colour. If it were applied in mask mode, green would fall
    // behind red and blue and the grey check would fail.
    drawFlatTerrain(height, cam, size, t.w, t.h, 0, true, mask, true);
    expectColorNear(t.pixel(16, 16), {128, 128, 128}, 1, "mask");
    glDeleteTextures(1, &mask);
    glDeleteTextures(1, &height);
}

TEST_F(RendererGl, ShadowsDarkenOnlyTheDirectLight) {
    // Shadow map 0 leaves ambient light only: u_ambientColor × base (the
    // neutral grey, as no colour texture is given).
    const float base = Renderer::kNeutralGrey / 255.0f;
    const int size = 64;
    GLuint height = test::makeTextureR32F(size, size);
    // 0 means fully shadowed and 1 fully lit, as the second half of the test shows.
    GLuint shadow = test::makeTextureR32F(size, size, std::vector<float>(size * size, 0.0f));
    renderer_.setGridResolution(size, size, 2048);
    Target t(33, 33);
    t.bind();
    renderer_.clear();
    Camera cam = overhead();
    renderer_.renderTerrain(height, cam, size, size, 0, 60, t.w, t.h, true, false, false, shadow, 0,
                            glm::vec3(1), glm::vec3(0.25f, 0.3f, 0.35f), 1, false, 0, false, 0, 0,
                            glm::vec3(0), 0, 1, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
    expectColorNear(t.pixel(16, 16), toBytes(base * glm::vec3(0.25f, 0.3f, 0.35f)), 2, "shadowed");
    // Lit: ambient + sin(60°) direct.
    GLuint lit = test::makeTextureR32F(size, size, std::vector<float>(size * size, 1.0f));
    // No bind is needed here, because reading a pixel changed only the read binding and the target
    // is still bound for drawing.
    renderer_.clear();
    renderer_.renderTerrain(height, cam, size, size, 0, 60, t.w, t.h, true, false, false, lit, 0,
                            glm::vec3(1), glm::vec3(0.25f, 0.3f, 0.35f), 0.5f, false, 0, false, 0, 0,
                            glm::vec3(0), 0, 1, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
    // On flat ground the direct light is the intensity times the sine of the sun's elevation: 0.5
    // · 0.866 = 0.433. Red is then 0.25 + 0.433 = 0.683 of the base colour.
    const float d = 0.5f * std::sin(glm::radians(60.0f));
    expectColorNear(t.pixel(16, 16), toBytes(base * glm::vec3(0.25f + d, 0.3f + d, 0.35f + d)), 2, "lit");
    glDeleteTextures(1, &lit);
    glDeleteTextures(1, &shadow);
    glDeleteTextures(1, &height);
}

TEST_F(RendererGl, FogTintsDistantTerrainTowardsTheFogColour) {
    const int size = 64;
    GLuint height = test::makeTextureR32F(size, size);
    renderer_.setGridResolution(size, size, 2048);
    Target t(33, 33);
    // The eye is the only thing that sets the fog distance here. At about 100 blocks and density
    // 1, the fog has long reached its limit.
    Camera cam = overhead();  // 100 blocks above the ground
    t.bind();
    renderer_.clear();
    // Density 1 over ~100 blocks saturates at the maximum opacity 0.6.
    renderer_.renderTerrain(height, cam, size, size, 30, 45, t.w, t.h, false, false, false, 0, 0,
                            glm::vec3(1), glm::vec3(0.3f), 1, false, 0, true, 1.0f, 0.0f,
                            glm::vec3(1, 0, 0), 0, 0.6f, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
    const float base = Renderer::kNeutralGrey / 255.0f;
    // With the opacity held at 0.6, the ground keeps 0.4 of its lit colour. The fog is pure red,
    // so only the red channel gains 0.6 on top; green and blue stay at this value.
    const float g = base * 0.805f * 0.4f;
    expectColorNear(t.pixel(16, 16), toBytes({g + 0.6f, g, g}), 2, "fogged");
    // Fog that starts beyond the eye distance leaves the ground untouched.
    renderer_.clear();
    // The argument after the fog colour is the distance at which fog begins. At 500 against
    // roughly 100 blocks to the ground, the unfogged colour must come back even though the density
    // is unchanged.
    renderer_.renderTerrain(height, cam, size, size, 30, 45, t.w, t.h, false, false, false, 0, 0,
                            glm::vec3(1), glm::vec3(0.3f), 1, false, 0, true, 1.0f, 0.0f,
                            glm::vec3(1, 0, 0), 500, 0.6f, 0, 1, 0, glm::vec3(0), glm::vec3(0), 0);
    expectColorNear(t.pixel(16, 16), toBytes(glm::vec3(base * 0.805f)), 2, "fog starts later");
    glDeleteTextures(1, &height);
}

TEST_F(RendererGl, CullingSkipsChunksOutsideTheView) {
    const int size = 256;  // 8 × 8 chunks
    GLuint height = test::makeTextureR32F(size, size);
    renderer_.setHeightRange(-10, 10);
    renderer_.setGridResolution(size, size, 2048);
    Target t(32, 32);
    t.bind();
    // From a corner, 20 blocks up, looking out of the map: nothing visible.
    Camera cam;
    // The map is centred on the origin and spans -128 to 128, so the eye stands above one corner.
    cam.setPosition(-128, 20, -128);
    cam.setYaw(225);  // towards -x, -z
    cam.setPitch(0);
    drawFlatTerrain(height, cam, size, t.w, t.h, 0);
    // Exactly zero is required: one chunk drawn here means that a box or a frustum plane is wrong
    // or too generous.
    EXPECT_EQ(renderer_.lastDrawnChunks(), 0);
    // Looking back over the map: some but not all chunks.
    cam.setYaw(45);
    cam.setPitch(-10);
    drawFlatTerrain(height, cam, size, t.w, t.h, 0);
    // The two bounds belong together. Zero would mean that visible terrain is dropped, 64 that
    // nothing is culled.
    EXPECT_GT(renderer_.lastDrawnChunks(), 0);
    EXPECT_LT(renderer_.lastDrawnChunks(), 64);
    // The camera is unchanged, so the rise to 64 comes from this switch alone. It stays set on the
    // renderer, which is harmless because each test has its own fixture object.
    renderer_.setChunkCulling(false);
    drawFlatTerrain(height, cam, size, t.w, t.h, 0);
    EXPECT_EQ(renderer_.lastDrawnChunks(), 64);
    glDeleteTextures(1, &height);
}

// The pitch is in degrees. The expected colour is the one along the view direction, in 0 to 1
// before conversion to bytes.
struct SkyCase {
    const char* what;
    int preset;
    float pitch;
    glm::vec3 expected;
};

TEST_F(RendererGl, SkyPresetsFollowTheirGradients) {
    Target t(33, 33);  // odd size: the centre pixel looks along the forward vector
    // Horizon and zenith colour of the day gradient. It is mixed by the sine of the pitch, so 30°
    // gives 0.5, halfway between the two.
    const glm::vec3 day0(0.65f, 0.78f, 0.95f), day1(0.25f, 0.45f, 0.85f);
    // The sunset gradient has an extra stop at a sine of 0.2. At 30° the sine is 0.5, so the upper
    // part is mixed by (0.5 - 0.2) / 0.8 = 0.375. A pitch of 5.739170° has a sine of 0.1, halfway
    // up the lower part. Preset numbers outside the known ones fall back to day, on both sides of
    // the range.
    const std::vector<SkyCase> cases = {
        {"day at 30°", 0, 30, glm::mix(day0, day1, 0.5f)},
        {"preset 3 is day", 3, 30, glm::mix(day0, day1, 0.5f)},
        {"preset -1 is day", -1, 30, glm::mix(day0, day1, 0.5f)},
        {"sunset at 30°", 1, 30,
         glm::mix(glm::vec3(0.15f, 0.15f, 0.45f), glm::vec3(0.05f, 0.05f, 0.2f), 0.3f / 0.8f)},
        {"sunset near the horizon", 1, 5.739170f,
         glm::mix(glm::vec3(0.35f, 0.15f, 0.4f), glm::vec3(0.15f, 0.15f, 0.45f), 0.5f)},
        {"night at 30°", 2, 30, glm::mix(glm::vec3(0.05f, 0.05f, 0.12f), glm::vec3(0.02f, 0.02f, 0.06f), 0.5f)},
        {"day below the horizon", 0, -30, day0 * 0.75f},
    };
    // The sky depends on the view direction only: an eye far from the
    // origin, high above it, sees the same colour along the same direction.
    for (const glm::vec3 eye : {glm::vec3(0.0f), glm::vec3(3000.0f, 20000.0f, -7000.0f)})
        for (const SkyCase& c : cases) {
            t.bind();
            // Black matches none of the expected colours, so a sky pass that draws nothing cannot
            // pass by way of the previous case's picture.
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            Camera cam;
            cam.setPosition(eye);
            cam.setYaw(-90);  // looking along -z
            cam.setPitch(c.pitch);
            // Sun low behind the camera (towards +z): no sun term at the centre.
            renderer_.renderSky(cam, t.w, t.h, 0.0f, 10.0f, c.preset, glm::vec3(1.0f), 1.0f, false,
                                false, glm::vec3(0), 0);
            // The message says which of the two eyes was used; without it a failure from the
            // distant eye would look like one from the origin.
            expectColorNear(t.pixel(16, 16), toBytes(c.expected), 2,
                            std::string(c.what) + (eye.y > 0.0f ? " from a far eye" : ""));
        }
}

TEST_F(RendererGl, SkySunDiscAndScatteringAndHaze) {
    Target t(33, 33);
    Camera cam;
    cam.setPosition(0, 0, 0);
    // Azimuth 0 lies along +z. With the pitch equal to the sun's elevation of 20, the centre pixel
    // looks straight into the disc.
    cam.setYaw(90);  // looking along +z, at the sun (azimuth 0)
    cam.setPitch(20);
    t.bind();
    renderer_.renderSky(cam, t.w, t.h, 0.0f, 20.0f, 0, glm::vec3(1.0f), 1.0f, false, false,
                        glm::vec3(0), 0);
    const auto sun = t.pixel(16, 16);
    // The corner belongs to the same picture and is far enough off the disc to show the plain
    // gradient for comparison.
    const auto away = t.pixel(0, 0);
    EXPECT_GE(sun[0], 250);  // the disc saturates
    EXPECT_GT(sun[0], away[0] + 40);

    // Scattering at noon: a blue sky, brighter blue than red, away from the sun.
    cam.setYaw(-90);
    cam.setPitch(45);
    renderer_.renderSky(cam, t.w, t.h, 0.0f, 70.0f, 0, glm::vec3(1.0f), 1.0f, true, false,
                        glm::vec3(0), 0);
    const auto noon = t.pixel(16, 16);
    EXPECT_GT(noon[2], noon[0] + 30);
    EXPECT_GT(noon[2], 60);

    // Horizon haze needs the atmosphere: with it the horizon takes the fog
    // colour (at most 85 %), without it the preset stays.
    cam.setPitch(0.5f);
    renderer_.renderSky(cam, t.w, t.h, 0.0f, 70.0f, 0, glm::vec3(1.0f), 1.0f, true, true,
                        glm::vec3(1, 0, 1), 0.01f);
    const auto hazy = t.pixel(16, 16);
    // With 85 % haze, red is at least 0.85 · 255, about 216. Of the sky's own green at most 15 %
    // is left, no more than 38, which is under the limit on the next line.
    EXPECT_GT(hazy[0], 200);
    EXPECT_LT(hazy[1], 60);
    // Same call with the haze flag still on but the atmosphere off. The day gradient's horizon
    // green of 0.78 is about 199, so a value above 150 shows that the haze was ignored.
    renderer_.renderSky(cam, t.w, t.h, 0.0f, 70.0f, 0, glm::vec3(1.0f), 1.0f, false, true,
                        glm::vec3(1, 0, 1), 0.01f);
    const auto plain = t.pixel(16, 16);
    EXPECT_GT(plain[1], 150);  // the day gradient's green, not the fog's

    // The sky pass restores depth testing and writes.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The write mask is queried apart from the depth test because they are separate GL states.
    // With writes left off, the terrain drawn after the sky would not hide its own far slopes.
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
}

TEST_F(RendererGl, PostTargetsFollowSizeAndSampleCount) {
    // Drivers differ in how many samples they support, so the expectations further down are tied
    // to this value.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);

    renderer_.setMsaaSamples(0);
    renderer_.beginFrame(40, 30);
    ASSERT_NE(renderer_.postFramebuffer(), 0u);
    EXPECT_EQ(renderer_.msaaFramebuffer(), 0u);
    GLint bound = 0;
    // beginFrame leaves the target to draw into bound: the plain framebuffer here, the
    // multisampled one once more than one sample is in use.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), renderer_.postFramebuffer());
    renderer_.endFrame(0, 0, 40, 30);

    renderer_.setMsaaSamples(1);  // one sample is no multisampling
    renderer_.beginFrame(40, 30);
    EXPECT_EQ(renderer_.msaaFramebuffer(), 0u);
    renderer_.endFrame(0, 0, 40, 30);

    renderer_.setMsaaSamples(8);
    // A new sample count invalidates the targets immediately, not at the next frame, so the getter
    // returns 0 until beginFrame builds them again.
    EXPECT_EQ(renderer_.postFramebuffer(), 0u);  // dropped at once
    renderer_.beginFrame(40, 30);
    if (maxSamples >= 2) {
        ASSERT_NE(renderer_.msaaFramebuffer(), 0u);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), renderer_.msaaFramebuffer());
        GLint samples = 0;
        // This query describes the framebuffer bound at the moment, so it has to come before
        // endFrame, which binds the default one.
        glGetIntegerv(GL_SAMPLES, &samples);
        // A request above the driver's limit is lowered to that limit.
        EXPECT_EQ(samples, std::min(8, maxSamples));
    }
    // Kept for the comparison after the next frame, which must reuse both framebuffers.
    const GLuint post = renderer_.postFramebuffer(), msaa = renderer_.msaaFramebuffer();
    renderer_.endFrame(0, 0, 40, 30);
    renderer_.setMsaaSamples(8);  // same count: kept
    renderer_.beginFrame(40, 30);  // same size: kept
    EXPECT_EQ(renderer_.postFramebuffer(), post);
    EXPECT_EQ(renderer_.msaaFramebuffer(), msaa);
    renderer_.endFrame(0, 0, 40, 30);
    // A change in one dimension is enough to rebuild the targets.
    renderer_.beginFrame(50, 30);
    EXPECT_EQ(renderer_.postWidth(), 50);
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, renderer_.postColorTexture());
    // Asks GL for the real texture width, so a renderer that updates its own number without new
    // storage is caught.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 50);
    renderer_.endFrame(0, 0, 50, 30);
    renderer_.destroyPostProcessTargets();
    EXPECT_EQ(renderer_.postFramebuffer(), 0u);
    EXPECT_EQ(renderer_.postWidth(), 0);
}

TEST_F(RendererGl, EndFrameWithoutTargetsOnlyBindsTheDefaultFramebuffer) {
    Target t(8, 8);
    t.bind();
    renderer_.clear();
    // There was no beginFrame, so there is nothing to composite. The call must still bind the
    // default framebuffer and must not draw into the target.
    renderer_.endFrame(0, 0, 8, 8);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    expectColorNear(t.pixel(4, 4), {102, 153, 204}, 1, "untouched");
}

TEST_F(RendererGl, EndFrameCompositesOnlyInsideItsRectangle) {
    // The hidden test window's default framebuffer is 64 × 64.
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        // Both sample counts must give the same result, as the multisampled path resolves into the
        // plain target before the composite.
        renderer_.setMsaaSamples(samples);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 64, 64);
        // A scissor left on would limit the red clear, and the probes outside the rectangle would
        // then read old pixels.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderer_.beginFrame(24, 20);  // clears the off-screen target to the renderer's colour
        // Origin (10, 8) and size 24 × 20 cover x from 10 to 33 and y from 8 to 27, counted from
        // the bottom. The probes below lie on and just beyond these limits.
        renderer_.endFrame(10, 8, 24, 20);
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        // Reads from whatever framebuffer is bound, which is the default one after endFrame.
        auto px = [](int x, int y) {
            unsigned char p[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        glReadBuffer(GL_BACK);
        expectColorNear(px(10, 8), {102, 153, 204}, 1, "first pixel inside");
        expectColorNear(px(33, 27), {102, 153, 204}, 1, "last pixel inside");
        // The tolerance is 0 because these pixels must not be touched at all, not even by a
        // blended edge.
        expectColorNear(px(9, 8), {255, 0, 0}, 0, "left of it");
        expectColorNear(px(34, 27), {255, 0, 0}, 0, "right of it");
        expectColorNear(px(10, 7), {255, 0, 0}, 0, "below it");
        expectColorNear(px(20, 28), {255, 0, 0}, 0, "above it");
        // The composite needs no depth test, but the next scene does, so it has to be on again
        // afterwards.
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    }
}

TEST_F(RendererGl, FxaaSmoothsAStaircaseAndKeepsFlatAreas) {
    const int w = 32, h = 32;
    renderer_.setMsaaSamples(0);
    // Binds the off-screen framebuffer, so the scissored clears below paint straight into the
    // image that FXAA will read.
    renderer_.beginFrame(w, h);
    // A black/white staircase edge, 4-pixel steps, drawn with scissored clears.
    glEnable(GL_SCISSOR_TEST);
    // Row band 0 is white for x 0 to 3 and black after that; each band adds four white pixels, up
    // to band 7, which is white right across. Scissor boxes that reach past the right border are
    // simply cut off there.
    for (int step = 0; step < 8; ++step) {
        glScissor(0, step * 4, 4 + step * 4, 4);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(4 + step * 4, step * 4, w, 4);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Must be off before endFrame, or the composite would be limited to the last scissor box.
    glDisable(GL_SCISSOR_TEST);
    Target out(w, h);
    // endFrame draws into the default framebuffer; read it back from there.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer_.postFramebuffer());
    // The 32 × 32 picture fits into the 64 × 64 test window, so every pixel read below exists.
    renderer_.endFrame(0, 0, w, h);
    std::vector<unsigned char> img(static_cast<size_t>(w) * h * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    // Collects the distinct red values. The clears wrote only 0 and 255, so any other value must
    // come from the smoothing; without it the set would hold two entries.
    std::set<int> edgeValues;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) edgeValues.insert(img[(static_cast<size_t>(y) * w + x) * 4]);
    // Blending along the edge gives intermediate greys.
    int intermediate = 0;
    // The margins of 20 at both ends keep values that are nearly black or white from counting as
    // blended.
    for (int v : edgeValues) intermediate += (v > 20 && v < 235) ? 1 : 0;
    EXPECT_GE(intermediate, 3);
    // Far from the edge the image is untouched.
    EXPECT_EQ(img[(static_cast<size_t>(2) * w + 30) * 4], 0);    // bottom right: black
    // Row 30 belongs to the last band, which is white over the whole width, and row 2 to the
    // first, which is black from x = 4. Both probes are well away from the edge, so even a small
    // change here would mean that FXAA alters flat areas.
    EXPECT_EQ(img[(static_cast<size_t>(30) * w + 1) * 4], 255);  // top left: white
}

}  // namespace
}  // namespace orvane
