/*
 * Checks the parts of rendering that can run without a GL context: the terrain grid's vertices,
 * indices and chunk table, the frustum planes taken from a camera matrix, the box test against
 * those planes, the choice of sample count, and a renderer that was never initialised. Expected
 * values are mostly small tables worked out by hand. The plane test instead compares random points
 * with their clip-space position, so it does not depend on how the planes are derived.
 */
#include "render/camera.h"
#include "render/frustum.h"
#include "render/renderer.h"
#include "render/terrain_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace orvane {
namespace {

TEST(TerrainGrid, SmallGridHasUpFacingCellsInOneChunk) {
    const TerrainGridGeometry g = buildTerrainGrid(3, 3, 30.0f, 60.0f, -5.0f, 7.0f);
    const std::vector<float> uv = {0, 0, 0.5f, 0, 1, 0, 0, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0, 1, 0.5f, 1, 1, 1};
    EXPECT_EQ(g.vertices, uv);
    // The first triangle goes from vertex 0 to the next row (3) and then to the next column (1).
    // +z crossed with +x is +y, so the faces point up.
    const std::vector<uint32_t> idx = {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5,
                                       3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8};
    EXPECT_EQ(g.indices, idx);
    ASSERT_EQ(g.chunks.size(), 1u);
    EXPECT_EQ(g.chunks[0].firstIndexOffset, 0u);
    EXPECT_EQ(g.chunks[0].indexCount, 24);
    // The 30 × 60 map is centred on the origin, and the y range is the one passed in, since the
    // grid itself holds no heights.
    EXPECT_EQ(g.chunks[0].aabbMin, glm::vec3(-15.0f, -5.0f, -30.0f));
    EXPECT_EQ(g.chunks[0].aabbMax, glm::vec3(15.0f, 7.0f, 30.0f));
}

// Walks the chunk table in order and counts how often each cell is drawn, which would reveal gaps,
// overlaps and wrong offsets.
TEST(TerrainGrid, ChunkTableCoversEveryCellOnce) {
    struct Case {
        int w, h;
        int chunksX, chunksZ;
        int lastChunkCellsX, lastChunkCellsZ;
    };
    // A chunk is up to 32 × 32 cells, and a side of n vertices has n - 1 cells. 1024 vertices give
    // 1023 cells, so 31 full chunks and a last one of 1023 - 992 = 31. 100 vertices give 99 cells
    // and leave 3 for the fourth chunk.
    const std::vector<Case> cases = {
        {1024, 1024, 32, 32, 31, 31},  // full 1024 map
        {512, 512, 16, 16, 31, 31},
        {33, 33, 1, 1, 32, 32},  // exactly one full chunk
        {34, 2, 2, 1, 1, 1},     // a one-cell chunk column
        {100, 65, 4, 2, 3, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const TerrainGridGeometry g = buildTerrainGrid(c.w, c.h, 1024.0f, 512.0f, -10.0f, 20.0f);
        EXPECT_EQ(g.vertices.size(), static_cast<size_t>(c.w) * c.h * 2);
        EXPECT_EQ(g.indices.size(), static_cast<size_t>(c.w - 1) * (c.h - 1) * 6);
        ASSERT_EQ(g.chunks.size(), static_cast<size_t>(c.chunksX) * c.chunksZ);
        uint32_t expectedOffset = 0;
        // One counter per vertex, because a cell is identified by its top-left vertex. Vertices in
        // the last row and column start no cell and must stay at 0.
        std::vector<int> cellHits(static_cast<size_t>(c.w) * c.h, 0);
        for (size_t k = 0; k < g.chunks.size(); ++k) {
            const TerrainChunk& ch = g.chunks[k];
            EXPECT_EQ(ch.firstIndexOffset, expectedOffset) << "chunk " << k;
            // firstIndexOffset is in bytes, as glDrawElements expects, while indexCount counts
            // 4-byte indices.
            expectedOffset += static_cast<uint32_t>(ch.indexCount) * 4u;
            // Each cell's first index i0 is its top-left vertex.
            const size_t first = ch.firstIndexOffset / 4;
            for (int q = 0; q < ch.indexCount; q += 6) ++cellHits[g.indices[first + static_cast<size_t>(q)]];
            EXPECT_EQ(ch.aabbMin.y, -10.0f);
            EXPECT_EQ(ch.aabbMax.y, 20.0f);
        }
        EXPECT_EQ(expectedOffset, g.indices.size() * 4);
        for (int z = 0; z < c.h; ++z)
            for (int x = 0; x < c.w; ++x) {
                EXPECT_EQ(cellHits[static_cast<size_t>(z) * c.w + x], (x < c.w - 1 && z < c.h - 1) ? 1 : 0)
                    << "cell " << x << "," << z;
            }
        const TerrainChunk& last = g.chunks.back();
        EXPECT_EQ(last.indexCount, c.lastChunkCellsX * c.lastChunkCellsZ * 6);
        // Boxes tile the map from -size/2 to +size/2.
        EXPECT_FLOAT_EQ(g.chunks.front().aabbMin.x, -512.0f);
        EXPECT_FLOAT_EQ(g.chunks.front().aabbMin.z, -256.0f);
        EXPECT_FLOAT_EQ(last.aabbMax.x, 512.0f);
        EXPECT_FLOAT_EQ(last.aabbMax.z, 256.0f);
        // With a single chunk column, chunk 1 would lie in the next row or not exist.
        if (c.chunksX > 1) {
            EXPECT_FLOAT_EQ(g.chunks[1].aabbMin.x, g.chunks[0].aabbMax.x);
        }
    }
}

TEST(TerrainGrid, SidesBelowTwoVerticesGiveNoGrid) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {1, 64}, {64, 1}, {-3, -3}}) {
        const TerrainGridGeometry g = buildTerrainGrid(w, h, 64.0f, 64.0f, 0.0f, 1.0f);
        EXPECT_TRUE(g.vertices.empty() && g.indices.empty() && g.chunks.empty()) << w << " x " << h;
    }
}

// A camera at the origin looking along -z with a 90° square frustum, near 1
// and far 100.
glm::mat4 lookDownMinusZ() {
    Camera cam;
    cam.setPosition(0, 0, 0);
    cam.setYaw(-90);
    cam.setPitch(0);
    // With 90° and an aspect of 1, the view is as wide to each side as it is deep: at z = -10 it
    // spans -10 … 10 in x and y. The box cases below rely on this.
    cam.setPerspective(90, 1, 1, 100);
    return cam.viewProjectionMatrix();
}

TEST(Frustum, PlanesAreNormalisedAndAgreeWithClipSpace) {
    Camera cam;
    cam.setPosition(12, 40, -7);
    cam.setYaw(33);
    cam.setPitch(-20);
    cam.setPerspective(50, 1.6f, 1, 1000);
    const glm::mat4 vp = cam.viewProjectionMatrix();
    FrustumPlanes planes;
    extractFrustumPlanes(vp, planes);
    // Unit normals make the plane equation a distance in world units.
    for (const glm::vec4& p : planes) EXPECT_NEAR(glm::length(glm::vec3(p)), 1.0f, 1e-5f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-800.0f, 800.0f);
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const glm::vec3 p(d(rng), d(rng), d(rng));
        const glm::vec4 c = vp * glm::vec4(p, 1.0f);
        // Points outside by less than this margin are held to neither result, since rounding may
        // put them on either side of a plane.
        const float margin = 1e-3f * std::fabs(c.w) + 1e-3f;
        // Behind the eye w is negative, so no absolute value can be below it and the point counts
        // as outside.
        const bool clipIn = std::fabs(c.x) <= c.w && std::fabs(c.y) <= c.w && std::fabs(c.z) <= c.w;
        const bool clipClearlyOut = std::fabs(c.x) > c.w + margin || std::fabs(c.y) > c.w + margin ||
                                    std::fabs(c.z) > c.w + margin;
        bool planesIn = true;
        // The planes face inwards: a point is inside when its signed distance to each of them is
        // zero or more.
        for (const glm::vec4& pl : planes) planesIn = planesIn && glm::dot(glm::vec3(pl), p) + pl.w >= 0.0f;
        if (clipIn) {
            ++inside;
            EXPECT_TRUE(planesIn) << p.x << "," << p.y << "," << p.z;
        }
        if (clipClearlyOut) {
            EXPECT_FALSE(planesIn) << p.x << "," << p.y << "," << p.z;
        }
    }
    EXPECT_GT(inside, 20);  // the sample really probes the inside too
}

TEST(Frustum, BoxesAheadBehindBesideAndStraddling) {
    FrustumPlanes planes;
    extractFrustumPlanes(lookDownMinusZ(), planes);
    struct Case {
        const char* what;
        glm::vec3 mn, mx;
        bool visible;
    };
    // The enclosing box has all its corners outside the frustum, and the one around the eye
    // reaches across the near plane, so a test of corners alone would miss such cases.
    const std::vector<Case> cases = {
        {"ahead", {-1, -1, -11}, {1, 1, -9}, true},
        {"behind", {-1, -1, 9}, {1, 1, 11}, false},
        {"left of the view", {-40, -1, -11}, {-20, 1, -9}, false},
        {"above the view", {-1, 20, -11}, {1, 40, -9}, false},
        {"beyond far", {-1, -1, -300}, {1, 1, -200}, false},
        {"straddling the left plane", {-15, -1, -11}, {-5, 1, -9}, true},
        {"straddling near, around the eye", {-5, -5, -5}, {5, 5, 5}, true},
        {"enclosing the frustum", {-1000, -1000, -1000}, {1000, 1000, 1000}, true},
        {"terrain chunk under the eye, ahead", {0, -1000, -64}, {32, 10000, -32}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(aabbInFrustum(planes, c.mn, c.mx), c.visible) << c.what;
}

TEST(Msaa, ChooseSamplesTable) {
    struct Case {
        int requested, maxSamples, expected;
    };
    // Fewer than two samples, requested or supported, means off and gives 0. Otherwise the request
    // is capped at the maximum, and 3 stays 3 rather than moving to a power of two.
    const std::vector<Case> cases = {
        {0, 8, 0}, {1, 8, 0}, {-3, 8, 0}, {2, 8, 2}, {4, 8, 4}, {8, 4, 4},
        {16, 8, 8}, {4, 1, 0}, {4, 0, 0}, {3, 8, 3}, {8, 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseMsaaSamples(c.requested, c.maxSamples), c.expected)
            << c.requested << " of max " << c.maxSamples;
}

// With glad, a GL function that was not loaded is a null pointer, so a stray call would crash here
// instead of passing unnoticed.
TEST(Renderer, ConstructionAndShutdownWithoutContextTouchNothing) {
    // No GL context exists in this binary: construction and a shutdown of
    // a never-initialised renderer must not call GL.
    Renderer r;
    EXPECT_EQ(r.postFramebuffer(), 0u);
    EXPECT_EQ(r.requestedMsaaSamples(), 4);
    EXPECT_FLOAT_EQ(r.minHeight(), -1000.0f);
    EXPECT_FLOAT_EQ(r.maxHeight(), 10000.0f);
    EXPECT_EQ(r.uniformLocation(Renderer::kTerMVP), -1);
    r.shutdown();
    // Shutting down twice must be harmless.
    r.shutdown();
    r.setMsaaSamples(4);  // same count: nothing to drop
    r.setHeightRange(-5, 5);
    EXPECT_FALSE(r.hasVoxelMesh());
}

}  // namespace
}  // namespace orvane
