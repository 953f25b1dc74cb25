// Block terrain drawing: uploads and binds, index types, levels of detail,
// re-culling, and pixels of small block worlds (colour per column, mask
// mode, CPU and GPU meshes drawing alike).
#include "render/camera.h"
#include "render/gpu_voxel_builder.h"
#include "render/renderer.h"
#include "render/voxel_mesh_builder.h"

#include "render/gl_target.h"
#include "render/loose_index_bindings.h"
#include "support/gl_context.h"

#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <string>
#include <limits>
#include <vector>

namespace orvane {
namespace {

using test::PixelTarget;

Camera overhead(float height = 60.0f) {
    Camera cam;
    cam.setPosition(0, height, 0);
    cam.setYaw(-90);
    cam.setPitch(-89);
    return cam;
}

struct Look {
    bool shadows = false, ao = false, specular = false, mask = false, fog = false;
    unsigned maskTex = 0, colorTex = 0;
};

class VoxelDrawTest : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(renderer_.init());
        heightTex_ = test::makeTextureR32F(4, 4);
    }
    void TearDown() override {
        renderer_.shutdown();
        if (heightTex_) glDeleteTextures(1, &heightTex_);
        GlTest::TearDown();
    }
    void draw(Camera& cam, const PixelTarget& target, int worldW, int worldH, const Look& look = {}) {
        target.bind();
        renderer_.renderVoxels(heightTex_, cam, worldW, worldH, 0.0f, 90.0f, target.w, target.h,
                               look.shadows, look.ao, look.specular, 0, 0, glm::vec3(1), glm::vec3(0.3f),
                               1.0f, look.mask, look.maskTex, look.fog, 0.01f, 0.0f, glm::vec3(0.5f),
                               0.0f, 1.0f, 0.5f, 32.0f, 0.0f, glm::vec3(0.5f), glm::vec3(0.2f),
                               look.colorTex);
    }
    Renderer renderer_;
    GLuint heightTex_ = 0;
};

VoxelMesh flatMesh(int w, int h, float height, bool ao = false) {
    std::vector<float> heights(static_cast<size_t>(w) * h, height);
    VoxelMeshBuilder b;
    VoxelMesh m;
    b.build(m, heights.data(), w, h, ao, 1, nullptr, nullptr, false);
    return m;
}

// An RGBA8 texture with linear filtering, so a block shader that filtered
// its colour would show blends.
GLuint rgbaTexture(int w, int h, const std::vector<unsigned char>& px) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return tex;
}

// Two 64-byte storage buffers standing in for a GPU mesh, and its one quad tile.
struct BorrowedBuffers {
    GLuint vbo = 0, ebo = 0;
    GpuVoxelTile tile;
    BorrowedBuffers() {
        for (GLuint* b : {&vbo, &ebo}) {
            glGenBuffers(1, b);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, *b);
            glBufferData(GL_SHADER_STORAGE_BUFFER, 64, nullptr, GL_STATIC_DRAW);
        }
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        tile.indexCount = 6;
        tile.vertexCount = 4;
    }
    ~BorrowedBuffers() {
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ebo);
    }
    BorrowedBuffers(const BorrowedBuffers&) = delete;
    BorrowedBuffers& operator=(const BorrowedBuffers&) = delete;
};

// Colour texture of a w × h world: column x gets red 20·x, rows green 10·z.
GLuint columnColours(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(static_cast<size_t>(z) * w + x) * 4];
            p[0] = static_cast<unsigned char>(20 * x);
            p[1] = static_cast<unsigned char>(10 * z);
            p[2] = 100;
            p[3] = 255;
        }
    return rgbaTexture(w, h, px);
}

TEST_F(VoxelDrawTest, FlatTopShowsEachColumnsColourUnfiltered) {
    const int W = 8, H = 8;
    VoxelMesh mesh = flatMesh(W, H, 3.0f);
    renderer_.uploadVoxelMesh(mesh);
    ASSERT_TRUE(renderer_.hasVoxelMesh());
    EXPECT_EQ(renderer_.blockIndexType(), static_cast<unsigned>(GL_UNSIGNED_SHORT));
    const GLuint colours = columnColours(W, H);
    // Orthographic-like view: straight down from high up, the world filling
    // the middle of the target.
    Camera cam = overhead(20.0f);
    PixelTarget target(64, 64);
    target.clear(0, 0, 0);
    Look look;
    look.colorTex = colours;
    draw(cam, target, W, H, look);
    const auto img = target.read();
    // Everything off on a flat top: colour × (0.22 + 0.78 · 0.75) = × 0.805.
    const int cx = 32, cy = 32;  // looks at the world's centre, x right, z down
    int matched = 0;
    for (int dy = -6; dy <= 6; dy += 3)
        for (int dx = -6; dx <= 6; dx += 3) {
            const auto got = PixelTarget::at(img, target.w, cx + dx, cy + dy);
            // Work out the column from the red channel: it must be one of the
            // exact per-column values, not a blend of two.
            const int x = static_cast<int>(std::lround(got[0] / (20.0 * 0.805)));
            const int z = static_cast<int>(std::lround(got[1] / (10.0 * 0.805)));
            EXPECT_NEAR(got[0], 20 * x * 0.805, 1.5);
            EXPECT_NEAR(got[1], 10 * z * 0.805, 1.5);
            EXPECT_NEAR(got[2], 100 * 0.805, 1.5);
            matched += (x >= 3 && x <= 4 && z >= 3 && z <= 4);
        }
    EXPECT_GT(matched, 0);  // the centre columns are around the middle
    // Mask mode shows the mask in grey.
    const GLuint mask = test::makeTextureR32F(W, H, std::vector<float>(W * H, 0.25f));
    look.mask = true;
    look.maskTex = mask;
    target.clear(0, 0, 0);
    draw(cam, target, W, H, look);
    const auto m = target.pixel(cx, cy);
    EXPECT_NEAR(m[0], 64, 1);
    EXPECT_NEAR(m[1], 64, 1);
    glDeleteTextures(1, &mask);
    glDeleteTextures(1, &colours);
}

// Colour texture where every block of a w × h world has its own colour
// (steps of 4 per channel, so a neighbour's colour is never within reach).
std::array<int, 3> blockColour(int x, int z) {
    return {4 * (x % 64), 4 * (z % 64), 40 + 4 * (x / 64 + 5 * (z / 64))};
}
GLuint blockColours(int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            const auto c = blockColour(x, z);
            unsigned char* p = &px[(static_cast<size_t>(z) * w + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(c[static_cast<size_t>(k)]);
            p[3] = 255;
        }
    return rgbaTexture(w, h, px);
}

// Pixel (x right, y down) where a world point lands with the matrix the
// last draw used.
glm::ivec2 project(const glm::mat4& vp, const glm::vec3& p, const PixelTarget& t) {
    const glm::vec4 c = vp * glm::vec4(p, 1.0f);
    const float nx = c.x / c.w, ny = c.y / c.w;
    return {static_cast<int>(std::floor((nx * 0.5f + 0.5f) * static_cast<float>(t.w))),
            static_cast<int>(std::floor((0.5f - ny * 0.5f) * static_cast<float>(t.h)))};
}

TEST_F(VoxelDrawTest, OddWorldsAreWholeBlocksEachInItsOwnColour) {
    // A world sized from any PNG may have odd sides: column i must span
    // i − ⌊W/2⌋ … i + 1 − ⌊W/2⌋, so the world is W blocks wide and each
    // block shows its own texel, edge columns and the centre column alike.
    struct Case {
        int w, h, target;
        float eye;
    };
    for (const Case c : {Case{5, 3, 64, 10.0f}, Case{261, 141, 1024, 340.0f}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        VoxelMesh mesh = flatMesh(c.w, c.h, 3.0f);
        renderer_.uploadVoxelMesh(mesh);
        ASSERT_TRUE(renderer_.hasVoxelMesh());
        const GLuint colours = blockColours(c.w, c.h);
        Camera cam = overhead(c.eye);
        PixelTarget target(c.target, c.target);
        target.clear(0, 0, 0);
        Look look;
        look.colorTex = colours;
        draw(cam, target, c.w, c.h, look);
        const auto img = target.read();
        const glm::mat4 vp = cam.viewProjectionMatrix();
        const float x0 = static_cast<float>(-(c.w / 2)), z0 = static_cast<float>(-(c.h / 2));
        int wrong = 0;
        std::string first;
        for (int z = 0; z < c.h; ++z)
            for (int x = 0; x < c.w; ++x) {
                const glm::ivec2 px =
                    project(vp, {x0 + static_cast<float>(x) + 0.5f, 3.0f, z0 + static_cast<float>(z) + 0.5f}, target);
                const auto got = PixelTarget::at(img, target.w, px.x, px.y);
                const auto want = blockColour(x, z);
                bool ok = true;
                for (int k = 0; k < 3; ++k) ok = ok && std::abs(got[k] - want[k] * 0.805) <= 1.5;
                if (!ok && wrong++ == 0)
                    first = "block (" + std::to_string(x) + ", " + std::to_string(z) + ") shows (" +
                            std::to_string(got[0]) + ", " + std::to_string(got[1]) + ", " +
                            std::to_string(got[2]) + ")";
            }
        EXPECT_EQ(wrong, 0) << first;
        // The drawn top covers exactly the W × H rectangle: a little inside
        // each edge is terrain, a little outside is the background.
        const float x1 = x0 + static_cast<float>(c.w), z1 = z0 + static_cast<float>(c.h);
        const float xm = (x0 + x1) * 0.5f, zm = (z0 + z1) * 0.5f;
        struct Probe {
            glm::vec3 p;
            bool terrain;
        };
        const Probe probes[] = {
            {{x0 + 0.25f, 3, zm}, true},  {{x0 - 0.35f, 3, zm}, false},
            {{x1 - 0.25f, 3, zm}, true},  {{x1 + 0.35f, 3, zm}, false},
            {{xm, 3, z0 + 0.25f}, true},  {{xm, 3, z0 - 0.35f}, false},
            {{xm, 3, z1 - 0.25f}, true},  {{xm, 3, z1 + 0.35f}, false},
        };
        for (const Probe& p : probes) {
            const glm::ivec2 px = project(vp, p.p, target);
            const auto got = PixelTarget::at(img, target.w, px.x, px.y);
            EXPECT_EQ(got[2] > 20, p.terrain) << "at (" << p.p.x << ", " << p.p.z << ")";
        }
        glDeleteTextures(1, &colours);
    }
}

TEST_F(VoxelDrawTest, IndexBuffersAreBoundOnlyWithTheirVertexArray) {
    // Borrowed buffers for the GPU paths, made before recording starts.
    const BorrowedBuffers gpu;
    const GLuint vbo = gpu.vbo, ebo = gpu.ebo;
    const GpuVoxelTile tile = gpu.tile;
    const GLuint heights = test::makeTextureR32F(16, 16);
    auto vaoIndexBuffer = [](GLuint vao) {
        GLint bound = 0;
        glBindVertexArray(vao);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        glBindVertexArray(0);
        return static_cast<GLuint>(bound);
    };
    PixelTarget target(32, 32);
    Camera cam = overhead(20.0f);
    test::LooseIndexBindings loose;
    {
        Renderer r;  // start-up makes the overlay quad's index buffer
        ASSERT_TRUE(r.init());
        r.setGridResolution(16, 16, 2048);
        r.shutdown();
    }
    const VoxelMesh mesh = flatMesh(8, 8, 2.0f);
    renderer_.uploadVoxelMesh(mesh);
    ASSERT_NE(renderer_.blockIndexBuffer(), 0u);
    EXPECT_EQ(vaoIndexBuffer(renderer_.blockVertexArray()), renderer_.blockIndexBuffer());
    GLint size = 0;
    glBindVertexArray(renderer_.blockVertexArray());
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindVertexArray(0);
    EXPECT_EQ(size, 2 * renderer_.blockIndexCount());  // the indices are in it
    target.clear(0, 0, 0);
    draw(cam, target, 8, 8);
    EXPECT_GT(target.pixel(16, 16)[2], 0);  // and they draw

    VoxelMesh levels[2] = {flatMesh(8, 8, 2.0f), flatMesh(4, 4, 2.0f)};
    renderer_.uploadVoxelMeshLODs(levels, 2);
    EXPECT_EQ(vaoIndexBuffer(renderer_.blockVertexArray()), renderer_.blockIndexBuffer());
    target.clear(0, 0, 0);
    draw(cam, target, 8, 8);
    EXPECT_GT(target.pixel(16, 16)[2], 0);

    renderer_.bindGpuVoxelMesh(vbo, ebo, {tile}, 4, 6);
    EXPECT_EQ(vaoIndexBuffer(renderer_.blockVertexArray()), ebo);
    renderer_.bindGpuVoxelMeshLODs(vbo, ebo, {{tile}, {tile}}, {0, 32}, {0, 24}, 8, 12);
    EXPECT_EQ(vaoIndexBuffer(renderer_.blockVertexArray()), ebo);
    renderer_.clearVoxelMesh();

    renderer_.setGridResolution(16, 16, 2048);
    target.bind();
    renderer_.renderTerrain(heights, cam, 16, 16, 0.0f, 90.0f, target.w, target.h, false, false, false, 0, 0,
                            glm::vec3(1), glm::vec3(0.3f), 1.0f, false, 0, false, 0.0f, 0.0f, glm::vec3(0),
                            0.0f, 1.0f, 0.5f, 32.0f, 0.0f, glm::vec3(0.5f), glm::vec3(0.2f), 0);
    renderer_.drawHeightmapOverlay(heights, 0, 0, 16, 16, target.w, target.h);
    EXPECT_EQ(loose.count(), 0) << "element-array binds or fills with no vertex array bound";
    glDeleteTextures(1, &heights);
}

TEST_F(VoxelDrawTest, UploadPicksTheIndexTypeByTheLargestTile) {
    for (uint32_t verts : {65535u, 65536u}) {
        VoxelMesh mesh;
        mesh.tiles.resize(2);
        mesh.tiles[1].vertexWords.assign(2 * static_cast<size_t>(verts), 0u);
        mesh.tiles[1].vertexCount = verts;
        mesh.tiles[1].indices = {0, 1, 2, 0, 2, 3};
        mesh.tiles[1].indexCount = 6;
        mesh.tiles[0].vertexWords.assign(8, 0u);
        mesh.tiles[0].vertexCount = 4;
        mesh.tiles[0].indices = {0, 1, 2, 0, 2, 3};
        mesh.tiles[0].indexCount = 6;
        mesh.vertexCount = static_cast<int32_t>(verts + 4);
        mesh.indexCount = 12;
        renderer_.uploadVoxelMesh(mesh);
        const bool small = verts == 65535u;
        EXPECT_EQ(renderer_.blockIndexType(),
                  static_cast<unsigned>(small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT));
        ASSERT_EQ(renderer_.commands().size(), 2u);
        // 16-bit: tile-local indices with a base vertex; 32-bit: offset indices.
        EXPECT_EQ(renderer_.commands()[1].baseVertex, small ? 4 : 0);
        EXPECT_EQ(renderer_.commands()[1].firstIndex, 6u);
        EXPECT_EQ(renderer_.blockIndexCount(), 12);
        EXPECT_TRUE(renderer_.ownsBlockBuffers());
        // Multi-level uploads choose for every level at once.
        VoxelMesh levels[2] = {mesh, flatMesh(4, 4, 1.0f)};
        renderer_.uploadVoxelMeshLODs(levels, 2);
        EXPECT_EQ(renderer_.blockIndexType(),
                  static_cast<unsigned>(small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT));
        EXPECT_TRUE(renderer_.multiLevel());
        EXPECT_EQ(renderer_.level(1).vertexByteOffset, 8 * static_cast<int>(verts + 4));
        EXPECT_EQ(renderer_.level(1).indexByteOffset, (small ? 2 : 4) * 12);
        EXPECT_EQ(renderer_.level(1).commands[0].baseVertex, static_cast<int>(verts + 4));
        EXPECT_TRUE(levels[0].tiles[1].vertexWords.empty());  // released during the upload
    }
    // An empty mesh, or a level count outside 1 … 4, leaves nothing to draw.
    renderer_.uploadVoxelMesh(VoxelMesh{});
    EXPECT_FALSE(renderer_.hasVoxelMesh());
    VoxelMesh some[5] = {flatMesh(4, 4, 1.0f), flatMesh(4, 4, 1.0f), flatMesh(4, 4, 1.0f),
                         flatMesh(4, 4, 1.0f), flatMesh(4, 4, 1.0f)};
    for (int count : {0, 5}) {
        renderer_.uploadVoxelMeshLODs(some, count);
        EXPECT_FALSE(renderer_.hasVoxelMesh()) << count;
    }
    renderer_.uploadVoxelMeshLODs(some, 1);
    EXPECT_TRUE(renderer_.hasVoxelMesh());
    EXPECT_FALSE(renderer_.multiLevel());
}

TEST_F(VoxelDrawTest, CommandsAreRebuiltOnlyWhenTheViewChanges) {
    EXPECT_TRUE(vec4Differs({0, 0, 0, 0}, {0, 0, 0, 1}));
    EXPECT_FALSE(vec4Differs({1, 2, 3, 4}, {1, 2, 3, 4}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(vec4Differs({nan, 0, 0, 0}, {nan, 0, 0, 0}));

    // 256 × 128: two tiles side by side; the camera looks at the west one.
    VoxelMesh mesh = flatMesh(256, 128, 2.0f);
    mesh.tiles.push_back(VoxelTileMesh{});  // an empty tile is never drawn
    mesh.tiles.back().aabbMin[1] = -10.0f;
    mesh.tiles.back().aabbMax[1] = 10.0f;
    renderer_.uploadVoxelMesh(mesh);
    PixelTarget target(32, 32);
    Camera cam = overhead(20.0f);
    cam.setPosition(-64, 20, 0);
    const int before = renderer_.voxelCullCount();
    draw(cam, target, 256, 128);
    EXPECT_EQ(renderer_.voxelCullCount(), before + 1);
    ASSERT_EQ(renderer_.commands().size(), 3u);
    EXPECT_EQ(renderer_.commands()[0].instanceCount, 1u);
    EXPECT_EQ(renderer_.commands()[1].instanceCount, 0u);  // outside the view
    EXPECT_EQ(renderer_.commands()[2].instanceCount, 0u);  // empty
    draw(cam, target, 256, 128);
    EXPECT_EQ(renderer_.voxelCullCount(), before + 1);  // same view: same commands
    cam.setPosition(-64.001f, 20, 0);
    draw(cam, target, 256, 128);
    EXPECT_EQ(renderer_.voxelCullCount(), before + 2);
    Camera broken = overhead();
    broken.setPosition(nan, 20, 0);
    draw(broken, target, 256, 128);
    draw(broken, target, 256, 128);
    EXPECT_EQ(renderer_.voxelCullCount(), before + 4);  // a NaN always re-culls
}

TEST_F(VoxelDrawTest, LevelPerTileFromItsProjectedSize) {
    EXPECT_EQ(voxelLodForPixelSize(2.5f), 0);
    EXPECT_EQ(voxelLodForPixelSize(2.0f), 1);
    EXPECT_EQ(voxelLodForPixelSize(1.0f), 2);
    EXPECT_EQ(voxelLodForPixelSize(0.5f), 3);
    // Three levels of 512 × 128 (4 tiles); level 2 left without tiles, so
    // nothing is drawn coarser than level 1.
    std::vector<float> heights(512 * 128, 1.0f);
    VoxelMeshBuilder b;
    VoxelMesh levels[4];
    ASSERT_EQ(b.buildMultiLOD(heights.data(), 512, 128, false, levels, 1, nullptr, nullptr, false), 1);
    std::vector<float> h2(512 * 256, 1.0f);
    VoxelMesh two[4];
    ASSERT_EQ(b.buildMultiLOD(h2.data(), 512, 256, false, two, 1, nullptr, nullptr, false), 2);
    VoxelMesh three[3] = {std::move(two[0]), std::move(two[1]), VoxelMesh{}};
    renderer_.uploadVoxelMeshLODs(three, 3);
    ASSERT_TRUE(renderer_.multiLevel());
    ASSERT_TRUE(renderer_.level(2).tiles.empty());
    PixelTarget target(32, 32);
    // Far away and looking down at the world: tiny blocks.
    Camera far = overhead(20000.0f);
    draw(far, target, 512, 256);
    const auto& cmds = renderer_.commands();
    ASSERT_EQ(cmds.size(), renderer_.level(0).commands.size());
    for (size_t i = 0; i < cmds.size(); ++i) {
        EXPECT_EQ(cmds[i], renderer_.level(1).commands[i]) << "tile " << i;
    }
    // Close up: level 0 below the camera.
    Camera near = overhead(10.0f);
    near.setPosition(-192, 10, -64);
    draw(near, target, 512, 256);
    EXPECT_EQ(renderer_.commands()[0], renderer_.level(0).commands[0]);

    // A block 40 away covers about one pixel of a 32-pixel-high view (level
    // 1) and ten of a 320-pixel one (level 0): the same aspect, the same
    // matrix, yet a resize must choose again.
    Camera mid = overhead(40.0f);
    mid.setPosition(-192, 41, -64);
    draw(mid, target, 512, 256);
    EXPECT_EQ(renderer_.commands()[0], renderer_.level(1).commands[0]);
    PixelTarget large(320, 320);
    draw(mid, large, 512, 256);
    EXPECT_EQ(renderer_.commands()[0], renderer_.level(0).commands[0]);
    draw(mid, target, 512, 256);
    EXPECT_EQ(renderer_.commands()[0], renderer_.level(1).commands[0]);
}

TEST_F(VoxelDrawTest, BorrowedBuffersAreOnlyForgotten) {
    const BorrowedBuffers gpu;
    const GLuint vbo = gpu.vbo, ebo = gpu.ebo;
    const GpuVoxelTile tile = gpu.tile;
    renderer_.bindGpuVoxelMesh(vbo, ebo, {tile}, 4, 6);
    EXPECT_FALSE(renderer_.ownsBlockBuffers());
    EXPECT_EQ(renderer_.blockIndexType(), static_cast<unsigned>(GL_UNSIGNED_INT));
    EXPECT_EQ(renderer_.blockVertexBuffer(), vbo);
    renderer_.clearVoxelMesh();
    EXPECT_TRUE(renderer_.ownsBlockBuffers());
    EXPECT_EQ(renderer_.blockVertexBuffer(), 0u);
    EXPECT_TRUE(glIsBuffer(vbo));
    EXPECT_TRUE(glIsBuffer(ebo));
    // A new CPU upload after a borrowed mesh leaves the borrowed buffers alone too.
    renderer_.bindGpuVoxelMeshLODs(vbo, ebo, {{tile}, {tile}}, {0, 32}, {0, 24}, 8, 12);
    EXPECT_TRUE(renderer_.multiLevel());
    EXPECT_EQ(renderer_.level(1).commands[0].baseVertex, 4);
    VoxelMesh mesh = flatMesh(4, 4, 1.0f);
    renderer_.uploadVoxelMesh(mesh);
    EXPECT_TRUE(glIsBuffer(vbo));
}

TEST_F(VoxelDrawTest, GpuAndCpuMeshesDrawTheSamePicture) {
    // A small terraced hill.
    const int W = 48, H = 48;
    std::vector<float> heights(W * H);
    for (int z = 0; z < H; ++z)
        for (int x = 0; x < W; ++x) {
            const float d = std::hypot(x - 23.5f, z - 23.5f);
            heights[static_cast<size_t>(z) * W + x] = std::max(0.0f, 12.0f - d * 0.6f);
        }
    Camera cam;
    cam.setPosition(-40, 40, 50);
    cam.setYaw(-50);
    cam.setPitch(-35);
    PixelTarget target(96, 96);

    VoxelMesh cpu;
    VoxelMeshBuilder().build(cpu, heights.data(), W, H, false, 1, nullptr, nullptr, false);
    renderer_.uploadVoxelMesh(cpu);
    target.clear(0, 0, 0);
    draw(cam, target, W, H);
    const auto cpuImage = target.read();

    ProgramTable programs;
    GPUVoxelBuilder gpu;
    ASSERT_TRUE(gpu.init(programs));
    const GLuint tex = test::makeTextureR32F(W, H, heights);
    GLuint vbo = 0, ebo = 0;
    std::vector<GpuVoxelTile> tiles;
    int v = 0, i = 0;
    ASSERT_TRUE(gpu.build(tex, nullptr, nullptr, W, H, false, 1, false, vbo, ebo, tiles, v, i, false, 0.0f, 128));
    renderer_.bindGpuVoxelMesh(vbo, ebo, tiles, v, i);
    target.clear(0, 0, 0);
    draw(cam, target, W, H);
    const auto gpuImage = target.read();

    int differing = 0, lit = 0;
    for (size_t p = 0; p < cpuImage.size(); p += 4) {
        lit += cpuImage[p + 2] > 0;
        for (int c = 0; c < 3; ++c)
            if (std::abs(cpuImage[p + c] - gpuImage[p + c]) > 2) {
                ++differing;
                break;
            }
    }
    EXPECT_GT(lit, 96 * 96 / 4);       // the hill fills a good part of the view
    EXPECT_LT(differing, 96 * 96 / 200);  // a few edge pixels may rasterise apart
    renderer_.clearVoxelMesh();
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ebo);
    glDeleteTextures(1, &tex);
    gpu.shutdown();
    deleteAllPrograms(programs);
}

}  // namespace
}  // namespace orvane
