// The Heightmap stamp against a CPU model of its footprint, Catmull-Rom
// resampling and combine modes; the image texture's reuse; a graph run.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/heightmap_node.h"

namespace orvane::test {
namespace {

// Catmull-Rom weight at distance t: 1 at 0 and 0 at every other whole distance, so a sample on a
// pixel's centre returns that pixel. Halfway between two pixels the weights are 0.5625 for the
// near two and -0.0625 for the far two; the negative ones allow overshoot.
float crWeight(float t) {
    t = std::fabs(t);
    if (t < 1) return 1.5f * t * t * t - 2.5f * t * t + 1;
    if (t < 2) return -0.5f * t * t * t + 2.5f * t * t - 4 * t + 2;
    return 0;
}

float sampleCR(const HeightmapData& img, float u, float v) {
    // Pixel centres lie at half steps: in a 7-pixel row u = 0.5 gives 3.0, exactly pixel 3. At u =
    // 0 the position is -0.5 and its floor -1, which the clamp on the indices below takes care of.
    const float px = u * img.width - 0.5f, py = v * img.height - 0.5f;
    const float bx = std::floor(px), by = std::floor(py);
    float sum = 0;
    for (int j = -1; j <= 2; ++j)
        for (int i = -1; i <= 2; ++i) {
            const float w = crWeight(i - (px - bx)) * crWeight(j - (py - by));
            const int x = std::clamp(static_cast<int>(bx) + i, 0, img.width - 1);
            const int y = std::clamp(static_cast<int>(by) + j, 0, img.height - 1);
            sum += img.pixels[y * img.width + x] * w;
        }
    return sum;
}

struct Stamp {
    float type, sizeX, sizeY, x, y, height, angle, lo, hi;
};

// Changes the terrain in place and refills the mask from scratch. It mirrors the node step by
// step: turn the texel into the stamp's frame, test the footprint, sample, map to the lo to hi
// range, combine.
void cpuStamp(const HeightmapData& img, const Stamp& s, int W, int H, std::vector<float>& terrain,
              std::vector<float>& mask) {
    // Types at or below 0 add, those from 2 up take the minimum, and fractions between are cut
    // off, so 1.5 acts as 1.
    const int type = s.type <= 0 ? 0 : (s.type >= 2 ? 2 : static_cast<int>(s.type));
    const float sx0 = std::max(1.0f, s.sizeX), sy0 = std::max(1.0f, s.sizeY);
    // The sign is reversed because the texel is turned back into the stamp's frame. For 90 degrees
    // this gives rx = dy and ry = -dx: stepping along the world's y runs along the stamp's x.
    const float a = -s.angle * 3.14159265f / 180.0f;
    mask.assign(terrain.size(), 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = x - s.x, dy = y - s.y;
            const float rx = dx * std::cos(a) - dy * std::sin(a), ry = dx * std::sin(a) + dy * std::cos(a);
            // Moves the origin from the centre to the corner. The range is half-open: size 20 at
            // 31.5 covers texels 22 to 41, exactly 20 of them.
            const float sx = rx + sx0 / 2, sy = ry + sy0 / 2;
            const bool inside = sx >= 0 && sx < sx0 && sy >= 0 && sy < sy0;
            // The clamp removes the overshoot of the resampling before the value is mapped, so the
            // result cannot leave the lo to hi range.
            const float value = inside ? std::clamp(sampleCR(img, sx / sx0, sy / sy0), 0.0f, 1.0f) : 0.0f;
            const float mapped = s.lo + (s.hi - s.lo) * value;
            float& h = terrain[y * W + x];
            if (type == 0) {
                // Adding applies to the whole footprint, black included: with lo = 5 a black texel
                // is raised by 5 although its mask stays 0. The height is not used in this mode.
                if (inside) h += mapped;
                mask[y * W + x] = inside && value != 0 ? 1.0f : 0.0f;
            } else if (inside && value != 0) {
                // Maximum and minimum skip black texels altogether, and here the height is put on
                // top of the mapped value.
                h = type == 1 ? std::max(h, mapped + s.height) : std::min(h, mapped + s.height);
                mask[y * W + x] = 1.0f;
            }
        }
}

// Steps of 0.37 wrapped into 0 to 1 give neighbours that differ strongly: with seed 0.1, pixels 2
// and 3 are 0.84 and 0.21. At least two pixels are needed, as the first two are overwritten.
HeightmapData image(int w, int h, float seed) {
    HeightmapData d;
    d.width = w;
    d.height = h;
    d.pixels.resize(w * h);
    for (int i = 0; i < w * h; ++i) d.pixels[i] = std::fmod(i * 0.37f + seed, 1.0f);
    d.pixels[0] = 0.0f;  // black pixels exist
    d.pixels[1] = 0.0f;
    return d;
}

class HeightmapTest : public NodeGpuTest {
protected:
    struct Result {
        std::vector<float> out, mask;
        bool hasMask = false;
    };
    // Runs the node once. Without terrain no "In" texture is connected. The slot belongs to the
    // caller: passing the same one again keeps the node's state between runs, and null gives it
    // nowhere to keep any.
    Result run(const std::vector<float>* terrain, const ParamMap& params, const HeightmapData* img,
               std::shared_ptr<void>* slot) {
        const int W = ctx_->width, H = ctx_->height;
        NodeInputs in = inputsFor(params);
        in.heightmapData = img;
        in.stateSlot = slot;
        unsigned inTex = 0;
        if (terrain) {
            inTex = exec_->pool().acquire();
            glBindTexture(GL_TEXTURE_2D, inTex);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RED, GL_FLOAT, terrain->data());
            glBindTexture(GL_TEXTURE_2D, 0);
            in.inputTextures["In"] = inTex;
        }
        const unsigned out = dirtyOutput();
        INode* n = node(ActionHeightmap);
        EXPECT_EQ(n->compute(*ctx_, in, out), out);
        Result r;
        r.out = readTextureR32F(out, W, H);
        TextureOutputs extra;
        n->extraOutputs(in, extra);
        // The extra outputs are asked for after compute, with the same inputs. Without a "Mask"
        // entry, hasMask stays false and the mask empty.
        if (extra.count("Mask")) {
            r.hasMask = true;
            r.mask = readTextureR32F(extra.at("Mask"), W, H);
        }
        exec_->pool().release(out);
        if (inTex) exec_->pool().release(inTex);
        return r;
    }
    static ParamMap paramsOf(const Stamp& s) {
        return {{"Type", s.type},  {"Size X", s.sizeX}, {"Size Y", s.sizeY}, {"X", s.x},   {"Y", s.y},
                {"Height", s.height}, {"Angle", s.angle}, {"Min", s.lo},       {"Max", s.hi}};
    }
};

TEST_F(HeightmapTest, StampMatchesTheCpuModel) {
    const int W = 64, H = 48;
    initWorld(W, H);
    std::vector<float> terrain(W * H);
    // Heights from 20 to 32, inside the span the maximum and minimum stamps can reach, so either
    // the terrain or the stamp can win at a texel.
    for (int i = 0; i < W * H; ++i) terrain[i] = 20.0f + (i % 13);
    const HeightmapData img = image(7, 5, 0.1f);
    strings_["File"] = "a.png";
    struct Case {
        Stamp s;
        int allowedMismatches;  // texels on a rotated footprint's edge may round either way
    };
    const Case cases[] = {
        {{0, 20, 12, 31.5f, 23.5f, 0, 0, 5, 50}, 0},      // add
        {{1, 30, 16, 20.5f, 30.5f, 10, 0, 0, 40}, 0},     // max, with the height on top
        {{2, 30, 16, 40.5f, 20.5f, -5, 0, 0, 40}, 0},     // min
        {{7, 30, 16, 40.5f, 20.5f, -5, 0, 0, 40}, 0},     // 7 acts as min
        {{-3, 20, 12, 31.5f, 23.5f, 0, 0, 5, 50}, 0},     // -3 acts as add
        {{0, 24, 10, 31.5f, 23.5f, 0, 90, 0, 30}, 0},     // quarter turn
        {{0, 0, 9, 31.5f, 23.5f, 0, 0, 10, 20}, 0},       // size 0 is used as 1
        {{0, 26, 14, 30.2f, 22.7f, 0, 33, -10, 60}, 6},  // any angle
    };
    for (const auto& c : cases) {
        // A new slot per case, so no state carries over from the case before.
        std::shared_ptr<void> slot;
        const auto r = run(&terrain, paramsOf(c.s), &img, &slot);
        ASSERT_TRUE(r.hasMask);
        std::vector<float> want = terrain, wantMask;
        cpuStamp(img, c.s, W, H, want, wantMask);
        int mismatches = 0;
        // A texel counts once, whether its height, its mask or both differ. The mask has to match
        // exactly.
        for (size_t i = 0; i < want.size(); ++i)
            if (std::fabs(r.out[i] - want[i]) > 1e-3f || r.mask[i] != wantMask[i]) ++mismatches;
        EXPECT_LE(mismatches, c.allowedMismatches) << "type " << c.s.type << " angle " << c.s.angle;
    }
}

TEST_F(HeightmapTest, FootprintTurnsAndCoversTheCentredSquare) {
    initWorld(64, 64);
    HeightmapData white;
    white.width = white.height = 4;
    white.pixels.assign(16, 1.0f);
    std::shared_ptr<void> slot;
    // Centre 32, size 16: texels 24 to 39 in both directions.
    auto r = run(nullptr, {{"X", 32}, {"Y", 32}, {"Size X", 16}, {"Size Y", 16}, {"Max", 10}}, &white, &slot);
    // x = 24 gives -8 + 8 = 0 and is inside; x = 40 gives 16, which is no longer below the size.
    // That makes 16 texels per direction.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x >= 24 && x <= 39 && y >= 24 && y <= 39;
            ASSERT_EQ(r.mask[y * 64 + x], in ? 1.0f : 0.0f) << x << "," << y;
            ASSERT_NEAR(r.out[y * 64 + x], in ? 10.0f : 0.0f, 1e-5f);  // no "In": over zeros
        }
    // 20 x 6 turned by 90 degrees runs along y.
    r = run(nullptr, {{"X", 32.5f}, {"Y", 32.5f}, {"Size X", 20}, {"Size Y", 6}, {"Angle", 90}}, &white, &slot);
    // Counts the covered texels along row 32 and column 32. With the centre at 32.5 the texels
    // stay half a step away from the footprint's edges, so rounding in the 90 degree turn cannot
    // change the counts.
    int spanX = 0, spanY = 0;
    for (int i = 0; i < 64; ++i) {
        spanX += r.mask[32 * 64 + i] > 0 ? 1 : 0;
        spanY += r.mask[i * 64 + 32] > 0 ? 1 : 0;
    }
    EXPECT_EQ(spanX, 6);
    EXPECT_EQ(spanY, 20);
}

TEST_F(HeightmapTest, ImageTextureIsKeptPerPathAndSize) {
    initWorld(32, 32);
    const std::vector<float> flat(32 * 32, 1.0f);
    HeightmapData a;
    a.width = a.height = 2;
    a.pixels.assign(4, 0.5f);
    // Same size as the first image but twice as bright, so the height at the stamp's centre tells
    // which of the two is in the texture.
    HeightmapData b = a;
    b.pixels.assign(4, 1.0f);
    const ParamMap p{{"X", 16}, {"Y", 16}, {"Size X", 8}, {"Size Y", 8}, {"Max", 100}};
    // This one slot is shared by the runs that follow, and each expectation depends on what the
    // run before it left there.
    std::shared_ptr<void> slot;
    strings_["File"] = "a.png";
    // 1 + 0.5 * 100 = 51 over the flat terrain of 1; the second image would give 101.
    EXPECT_NEAR(run(&flat, p, &a, &slot).out[16 * 32 + 16], 51.0f, 1e-4f);
    // New content under the same path and size: the old texture stays.
    EXPECT_NEAR(run(&flat, p, &b, &slot).out[16 * 32 + 16], 51.0f, 1e-4f);
    // Another path of the same size is uploaded.
    strings_["File"] = "b.png";
    EXPECT_NEAR(run(&flat, p, &b, &slot).out[16 * 32 + 16], 101.0f, 1e-4f);
    // The texture outlives the image data.
    EXPECT_NEAR(run(&flat, p, nullptr, &slot).out[16 * 32 + 16], 101.0f, 1e-4f);
    // Another size is uploaded under the same path.
    HeightmapData c;
    c.width = 3;
    c.height = 1;
    c.pixels.assign(3, 0.25f);
    // 1 + 0.25 * 100 = 26.
    EXPECT_NEAR(run(&flat, p, &c, &slot).out[16 * 32 + 16], 26.0f, 1e-4f);
    // An image whose pixels do not cover its size is not read.
    HeightmapData broken;
    // Ten pixels for a claimed million. The result stays at 26, so the texture of the previous
    // image is neither replaced nor dropped.
    broken.width = 1000;
    broken.height = 1000;
    broken.pixels.assign(10, 1.0f);
    EXPECT_NEAR(run(&flat, p, &broken, &slot).out[16 * 32 + 16], 26.0f, 1e-4f);

    // No image at all: the baseline, mask 0. No slot: the baseline, no mask.
    std::shared_ptr<void> empty;
    auto r = run(&flat, p, nullptr, &empty);
    EXPECT_EQ(r.out, flat);
    for (float m : r.mask) ASSERT_EQ(m, 0.0f);
    r = run(&flat, p, &a, nullptr);
    EXPECT_EQ(r.out, flat);
    EXPECT_FALSE(r.hasMask);
}

TEST_F(HeightmapTest, GraphRunKeepsTheMaskOutput) {
    initWorld(32, 32);
    NodeGraph graph;
    GraphNode* n = graph.createNode(ActionHeightmap, {0, 0});
    auto img = std::make_shared<HeightmapData>();
    img->width = img->height = 2;
    img->pixels.assign(4, 1.0f);
    n->heightmapData = img;
    n->stringParams["File"] = "x.png";
    n->params["X"] = 8;
    n->params["Y"] = 8;
    n->params["Size X"] = 4;
    n->params["Size Y"] = 4;
    const uint64_t id = n->id;
    exec_->executeDagPartial(graph, id, {});
    const GraphNode* g = graph.findNode(id);
    // Tested with ASSERT because the at() below would throw if the mask were missing.
    ASSERT_TRUE(g->streamOutputs.extraFloats.count("Mask"));
    const auto& mask = *g->streamOutputs.extraFloats.at("Mask");
    const auto& h = *g->streamOutputs.heights;
    EXPECT_EQ(mask[8 * 32 + 8], 1.0f);
    EXPECT_EQ(mask[0], 0.0f);
    // Neither Min, Max nor Type is set, so the 100 rests on the node's defaults: a white image
    // over no input. The 4 x 4 stamp around 8 covers texel 8, 8 and stays clear of the corner.
    EXPECT_NEAR(h[8 * 32 + 8], 100.0f, 1e-4f);
}

}  // namespace
}  // namespace orvane::test
