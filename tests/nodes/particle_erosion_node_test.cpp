// Particle erosion on the GPU: invariants that hold whatever order the
// particles run in, the deterministic single-particle case, and a run
// through the executor.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "graph/node_graph.h"
#include "node_gpu_fixture.h"
#include "nodes/heightmap_data.h"
#include "nodes/particle_erosion_node.h"

namespace orvane::test {
namespace {

// A cone with a gentle ramp: water runs down every side.
std::vector<float> cone(int W, int H, float peak) {
    std::vector<float> v(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float dx = x - W * 0.5f, dy = y - H * 0.5f;
            // The 0.05 per column keeps the ground outside the cone from being level. For 64 x 64
            // and peak 30 the middle texel (32, 32) is 30 + 1.6 = 31.6, while (0, 0) lies about 45
            // away from it and clamps to 0.
            v[y * W + x] = std::max(0.0f, peak - std::sqrt(dx * dx + dy * dy)) + 0.05f * x;
        }
    return v;
}

// Runs the node directly, without a graph: inputs go into pooled textures, and the height output
// and masks come back as plain vectors, so the tests compare numbers only.
class ParticleTest : public NodeGpuTest {
protected:
    struct Result {
        std::vector<float> out;
        std::vector<float> flow, erosion, sediment;
        // Set only when the node handed out all three masks. While it is false the mask vectors
        // above are empty and must not be indexed.
        bool masks = false;
    };
    // GL reads width * height floats from v, so it must hold at least that many for the current
    // world. The texture comes from the executor's pool and the caller has to release it there.
    unsigned upload(const std::vector<float>& v) {
        const unsigned tex = exec_->pool().acquire();
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ctx_->width, ctx_->height, GL_RED, GL_FLOAT, v.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return tex;
    }
    // An empty terrain leaves "In" unconnected, and a null hardness or rain does the same for its
    // pin. This is how the tests reach the node's missing-input paths.
    Result run(const std::vector<float>& terrain, const ParamMap& params, const std::vector<float>* hardness = nullptr,
               const std::vector<float>* rain = nullptr) {
        const int W = ctx_->width, H = ctx_->height;
        NodeInputs in = inputsFor(params);
        std::vector<unsigned> held;
        if (!terrain.empty()) held.push_back(in.inputTextures["In"] = upload(terrain));
        if (hardness) held.push_back(in.inputTextures["Hardness"] = upload(*hardness));
        if (rain) held.push_back(in.inputTextures["Rain"] = upload(*rain));
        // A fresh slot for each run, so no state carries over from an earlier run. The inputs only
        // point at it, so it has to outlive both compute and extraOutputs.
        std::shared_ptr<void> slot;
        in.stateSlot = &slot;
        // The output starts filled with -77, which lets a test tell "returned without writing"
        // from "wrote zeros".
        const unsigned out = dirtyOutput(-77.0f);
        INode* n = node(ActionParticleErosion);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a Result.
        EXPECT_EQ(n->compute(*ctx_, in, out), out);
        Result r;
        r.out = readTextureR32F(out, W, H);
        TextureOutputs extra;
        n->extraOutputs(in, extra);
        // The masks come as a set: three when the node ran, none when it returned early. Any other
        // count fails in the else branch.
        if (extra.size() == 3) {
            r.masks = true;
            r.flow = readTextureR32F(extra.at("Flow"), W, H);
            r.erosion = readTextureR32F(extra.at("Erosion"), W, H);
            r.sediment = readTextureR32F(extra.at("Sediment"), W, H);
        } else {
            EXPECT_TRUE(extra.empty());
        }
        // Released only after the read-backs above, because the pool may hand a released texture
        // to the next taker.
        exec_->pool().release(out);
        for (unsigned t : held) exec_->pool().release(t);
        return r;
    }
};

// A failed ASSERT leaves this helper only, at the first bad texel; the calling test goes on with
// its next statement.
void expectNear(const std::vector<float>& a, const std::vector<float>& b, float tol, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], tol) << what << " at " << i;
}
void expectInUnitRange(const std::vector<float>& v, const char* what) {
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_GE(v[i], 0.0f) << what << " at " << i;
        ASSERT_LE(v[i], 1.0f) << what << " at " << i;
    }
}

TEST_F(ParticleTest, ErosionCarvesTheSlopesAndTheMasksAreNormalised) {
    initWorld(64, 64);
    const auto terrain = cone(64, 64, 30);
    const ParamMap params{{"Iterations", 30}, {"Rain Density", 1}, {"Lifetime", 64}, {"Erosion Rate", 0.5f},
                          {"Deposition Rate", 0.3f}, {"Friction", 0.1f}};
    const auto r = run(terrain, params);
    ASSERT_TRUE(r.masks);
    expectInUnitRange(r.flow, "flow");
    expectInUnitRange(r.erosion, "erosion");
    expectInUnitRange(r.sediment, "sediment");
    // The erosion mask is divided by its own maximum, so its strongest texel has to come out as 1
    // whatever the amount of rock removed.
    EXPECT_NEAR(*std::max_element(r.erosion.begin(), r.erosion.end()), 1.0f, 1e-4f);
    EXPECT_GT(*std::max_element(r.flow.begin(), r.flow.end()), 0.5f);
    double removed = 0;
    for (size_t i = 0; i < terrain.size(); ++i) {
        // Checked before the sum, since a single NaN would turn the whole total into NaN and hide
        // which texel it came from.
        ASSERT_TRUE(std::isfinite(r.out[i]));
        removed += terrain[i] - r.out[i];
    }
    EXPECT_GT(removed, 0.0);  // sediment still carried at the end is lost
}

TEST_F(ParticleTest, NoErosionNoDepositionKeepsTheTerrainAtEveryScale) {
    initWorld(64, 48);
    const auto terrain = cone(64, 48, 20);
    struct Case {
        float scale, passes, reduction;
    };
    // One full-resolution pass; coarse-to-fine; three passes at factor 4.
    for (const Case c : {Case{1, 1, 2}, Case{4, 3, 2}, Case{4, 3, 1}}) {
        const auto r = run(terrain, {{"Iterations", 4}, {"Erosion Rate", 0}, {"Deposition Rate", 0},
                                     {"Scale", c.scale}, {"Passes", c.passes}, {"Scale Reduction", c.reduction},
                                     {"Details", 1}});
        expectNear(r.out, terrain, 2e-3f, "out");
        ASSERT_TRUE(r.masks);
        // Exact zeros, not a tolerance: with both rates 0 nothing is picked up, so the mask
        // maximum is 0 too. A division by that maximum would give NaN, which fails this
        // comparison. Flow is still counted, hence only its range is checked.
        for (float e : r.erosion) ASSERT_EQ(e, 0.0f);
        for (float s : r.sediment) ASSERT_EQ(s, 0.0f);
        expectInUnitRange(r.flow, "flow");
    }
}

TEST_F(ParticleTest, HardnessRainAndTheSingleParticlePath) {
    initWorld(48, 48);
    const auto terrain = cone(48, 48, 25);
    const ParamMap params{{"Iterations", 20}, {"Lifetime", 64}, {"Erosion Rate", 0.8f}};

    // Hardness 1: only the loose layer erodes, so no bedrock is removed.
    const std::vector<float> hard(48 * 48, 1.0f);
    auto r = run(terrain, params, &hard);
    for (float e : r.erosion) ASSERT_EQ(e, 0.0f);
    // One-sided on purpose: sediment may pile up above the old surface, but no texel may sink
    // below it by more than the tolerance.
    for (size_t i = 0; i < terrain.size(); ++i) ASSERT_GE(r.out[i], terrain[i] - 1e-3f) << i;

    // Rain of 0.5 everywhere: a particle needs more than that to start.
    const std::vector<float> drizzle(48 * 48, 0.5f);
    r = run(terrain, params, nullptr, &drizzle);
    expectNear(r.out, terrain, 1e-4f, "no rain");
    for (float f : r.flow) ASSERT_EQ(f, 0.0f);

}

// Must agree bit for bit with the hash the particle program uses, or the CPU droplets start
// elsewhere. The products rely on unsigned 32-bit wrap-around. Zero maps to zero, so a zero state
// would stay zero for good.
uint32_t particleHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The particle program's steps for one particle per iteration, on the CPU:
// bedrock, loose sediment and flow in the program's fixed point, changed in
// the order one particle changes them. No masks, every tile valid.
struct ParticleModel {
    int W = 0, H = 0;
    // Heights times 10000 as integers: 1.2345 is held as 12345. Loose sediment is kept apart from
    // bedrock because erosion uses it up first; the visible surface is the sum of both.
    std::vector<int32_t> terrain, sediment, flow;
    std::vector<std::vector<int>> paths;  // texel indices, one list per particle
    float acceleration = 1, density = 1, friction = 0.05f, capacity = 1, erosion = 0.3f, deposition = 0.3f;
    int lifetime = 64;
    bool speedDependent = true;

    static constexpr float kScale = 10000.0f;
    ParticleModel(const std::vector<float>& heights, int w, int h) : W(w), H(h), sediment(w * h, 0), flow(w * h, 0) {
        for (float v : heights) terrain.push_back(static_cast<int32_t>(std::nearbyint(v * kScale)));
    }
    // No bounds check: callers pass coordinates that are already clamped to the map or tested
    // against its edge.
    float total(int x, int y) const {
        return static_cast<float>(terrain[y * W + x]) / kScale + static_cast<float>(sediment[y * W + x]) / kScale;
    }
    // Runs one droplet from spawn to end. Each droplet sees the terrain its predecessors left, so
    // the calls must go j = 0, 1, 2 and so on to match the node.
    void iteration(int j) {
        float scaled = static_cast<float>(j * 37 + 1) * 12345.0f;
        // Folds the seed below 2^32, as converting a larger float to uint32_t is undefined in C++.
        // For j = 9403 the product is 347912 * 12345, which as a float is 2^32 + 6144, so the seed
        // becomes 6144.
        scaled -= 4294967296.0f * std::floor(scaled / 4294967296.0f);
        uint32_t state = particleHash(static_cast<uint32_t>(scaled));
        const auto randf = [&] {
            state = particleHash(state);
            // The factor is 2^-32. The largest states round up to 2^32 as floats, so the result
            // can be exactly 1, and the spawn position reaches up to W - 1 inclusive.
            return static_cast<float>(state) * 2.3283064365386963e-10f;
        };
        // The x draw must come before the y draw, since each call advances the shared state.
        const float x0 = randf() * (W - 1.0f);
        const float y0 = randf() * (H - 1.0f);
        const float evaporation = 1.0f / static_cast<float>(lifetime);
        float lx = x0, ly = y0, sx = 0, sy = 0, volume = 1, carried = 0;
        std::vector<int>& path = paths.emplace_back();
        for (int step = 0; step < lifetime; ++step) {
            // The texel under the droplet at the start of the step. Flow, erosion and deposition
            // below all apply here, not at the texel it moves to.
            const int px = static_cast<int>(std::nearbyint(std::clamp(lx, 0.0f, W - 1.0f)));
            const int py = static_cast<int>(std::nearbyint(std::clamp(ly, 0.0f, H - 1.0f)));
            // Neighbours are clamped to the map, so at an edge the missing neighbour is the texel
            // itself and adds no slope.
            const int xr = std::min(px + 1, W - 1), xl = std::max(px - 1, 0);
            const int yb = std::min(py + 1, H - 1), yt = std::max(py - 1, 0);
            const float sC = static_cast<float>(sediment[py * W + px]) / kScale;
            const float hC = static_cast<float>(terrain[py * W + px]) / kScale + sC;
            const float a = acceleration, r2 = 0.7071067811865476f, q2 = 1.4142135623730951f;
            // Points downhill: the two differences add up to left minus right. On a plane falling
            // 0.6 per texel in x this gives 0.15 * 1.2 = 0.18, and the diagonals below add about
            // 0.17, so nx is about 0.35.
            float nx = 0.15f * (a * (hC - total(xr, py)) + a * (total(xl, py) - hC));
            float ny = 0.15f * 4.0f;
            float nz = 0.15f * (a * (hC - total(px, yb)) + a * (total(px, yt) - hC));
            // Diagonal neighbours are farther away by the square root of 2, so their differences
            // are scaled by its inverse.
            const float d1 = a * (hC - total(xr, yb)) * r2, d2 = a * (hC - total(xr, yt)) * r2;
            const float d3 = a * (hC - total(xl, yb)) * r2, d4 = a * (hC - total(xl, yt)) * r2;
            nx += 0.1f * (d1 + d2 - d3 - d4);
            ny += 0.1f * 4.0f * q2;
            nz += 0.1f * (d1 - d2 + d3 - d4);
            // Cannot be zero, because ny is a positive constant of about 1.17. For the plane
            // above, nx / len is about 0.29, the push one step gives a full droplet.
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A droplet that has lost water is pushed harder. In the last step volume is still
            // about 1 / lifetime, so this does not divide by zero at a positive density.
            sx += nx / len / (volume * density);
            sy += nz / len / (volume * density);
            lx += sx;
            ly += sy;
            // Friction acts after the move: the droplet travels at the undamped speed, while flow
            // and capacity below use the damped one.
            sx *= 1.0f - friction;
            sy *= 1.0f - friction;
            const int rx = static_cast<int>(std::nearbyint(lx)), ry = static_cast<int>(std::nearbyint(ly));
            // Leaving the map ends the droplet before it counts flow or changes this texel, and
            // what it carries is dropped. The last column and row count as outside while the first
            // ones do not: with W = 48, rx = 46 goes on and 47 stops.
            if (rx < 0 || ry < 0 || rx >= W - 1 || ry >= H - 1) break;
            // Positive when the droplet moved downhill, and zero when it is still on the same
            // texel. Zero or less gives no capacity, so such a step deposits.
            const float heightDiff = hC - total(rx, ry);
            const float v = std::sqrt(sx * sx + sy * sy);
            const int at = py * W + px;
            // Flow is held in hundredths: volume 0.5 at speed 0.4 adds 20, and a full droplet
            // without speed dependence adds 100.
            const int f = static_cast<int>(std::nearbyint((speedDependent ? volume * v : volume) * 100.0f));
            if (f > 0) flow[at] += f;
            path.push_back(at);
            // The second term limits fast droplets. With volume and capacity 1 and a drop of 0.6,
            // speed 0.5 gives min(0.3, 1.2) = 0.3 and speed 2 gives min(1.2, 0.3) = 0.3. The v > 0
            // test keeps a resting droplet from dividing by zero.
            const float cap = speedDependent
                                  ? (v > 0 ? std::max(0.0f, std::min(volume * heightDiff * v * capacity, heightDiff / v)) : 0.0f)
                                  : std::max(0.0f, volume * heightDiff * capacity);
            const float diff = cap - carried;
            if (diff > 0) {
                const float all = diff * erosion * volume;
                // Loose sediment goes first and bedrock covers the rest. If 0.18 is wanted and
                // 0.05 lies loose, sediment drops by 500 units and terrain by 1300.
                const float e1 = std::min(all, std::max(0.0f, sC));
                if (e1 > 0) sediment[at] -= static_cast<int32_t>(std::nearbyint(e1 * kScale));
                const float e2 = std::max(0.0f, all - e1);
                if (e2 > 0) terrain[at] -= static_cast<int32_t>(std::nearbyint(e2 * kScale));
                carried += e1 + e2;
            } else {
                // Limited to the load, so carried cannot go negative. The material lands in the
                // loose layer, where a later droplet picks it up before it touches bedrock.
                const float deposit = std::min(-diff * deposition * volume, carried);
                if (deposit > 0) sediment[at] += static_cast<int32_t>(std::nearbyint(deposit * kScale));
                carried -= deposit;
            }
            volume -= evaporation;
            if (volume < 0.0f) break;
        }
    }
    std::vector<float> heights() const {
        std::vector<float> out(terrain.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<float>(terrain[i]) / kScale + static_cast<float>(sediment[i]) / kScale;
        return out;
    }
};

// 48 x 48 at rain density 0.4 sends one particle per iteration. The path of
// the first droplet (the texels its flow marks), and the texels the run
// changes and by how much, follow the program's steps as the CPU model
// takes them; a few droplets later the terrain still agrees.
TEST_F(ParticleTest, DropletPathAndChangedTexelsMatchTheCpuModel) {
    const int W = 48, H = 48;
    initWorld(W, H);
    std::vector<float> terrain(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            terrain[y * W + x] = 40.0f - 0.6f * x - 0.25f * y + 1.5f * std::sin(0.37f * y) * std::cos(0.23f * x);
    // One iteration checks a single path on untouched ground; six check that later droplets read
    // the terrain the earlier ones changed.
    for (int iterations : {1, 6}) {
        ParticleModel model(terrain, W, H);
        model.lifetime = 40;
        model.erosion = 0.6f;
        model.deposition = 0.2f;
        model.friction = 0.1f;
        for (int j = 0; j < iterations; ++j) model.iteration(j);
        ASSERT_GE(model.paths[0].size(), 8u) << "the first droplet runs downhill for a while";
        // These values must equal the model's, both those set above and its defaults for capacity,
        // acceleration and density. Change one side and the other has to follow.
        const auto r = run(terrain, {{"Iterations", iterations}, {"Rain Density", 0.4f}, {"Lifetime", 40},
                                     {"Erosion Rate", 0.6f}, {"Deposition Rate", 0.2f}, {"Friction", 0.1f},
                                     {"Speed Dependent", 1}, {"Capacity", 1}, {"Acceleration", 1},
                                     {"Particle Density", 1}, {"Volume Threshold", 0}});
        ASSERT_TRUE(r.masks);
        const int most = *std::max_element(model.flow.begin(), model.flow.end());
        ASSERT_GT(most, 0);
        const std::vector<float> want = model.heights();
        int changed = 0;
        for (int i = 0; i < W * H; ++i) {
            // The flow mask is logarithmic: an untouched texel gives 0, half the maximum about
            // 0.585 and the maximum 1.
            const float wantFlow = std::log2(1.0f + static_cast<float>(model.flow[i]) / static_cast<float>(most));
            ASSERT_NEAR(r.flow[i], wantFlow, 1e-3f) << "flow at " << i % W << "," << i / W << " after " << iterations;
            ASSERT_NEAR(r.out[i], want[i], 3e-4f) << "height at " << i % W << "," << i / W << " after " << iterations;
            // The threshold is ten fixed-point units, so rounding alone does not count as a
            // change.
            const bool modelChanged = std::fabs(want[i] - terrain[i]) > 1e-3f;
            const bool gpuChanged = std::fabs(r.out[i] - terrain[i]) > 1e-3f;
            ASSERT_EQ(gpuChanged, modelChanged) << i % W << "," << i / W << " after " << iterations;
            changed += gpuChanged;
        }
        EXPECT_GE(changed, 4) << "the droplets moved material";
        if (iterations == 1) {
            for (int at : model.paths[0]) EXPECT_GT(r.flow[at], 0.0f) << "path texel " << at % W << "," << at / W;
        }
    }
}

// On flat ground a particle never moves: with one particle per iteration and
// one step, each iteration counts flow at its spawn texel only. From
// iteration 9403 on the scaled seed no longer fits 32 bits; those seeds wrap
// like unsigned arithmetic, so the late particles still land all over the map
// instead of piling onto one texel.
TEST_F(ParticleTest, LateIterationsStillSpreadTheirParticles) {
    const int W = 16, H = 16, iterations = 10000;
    initWorld(W, H);
    const std::vector<float> flat(W * H, 0.0f);
    // Speed dependence is off because a resting droplet has speed 0 and would count no flow at
    // all; without it each one counts its full volume.
    const auto r = run(flat, {{"Iterations", iterations}, {"Lifetime", 1}, {"Speed Dependent", 0},
                              {"Erosion Rate", 0}, {"Deposition Rate", 0}});
    ASSERT_TRUE(r.masks);

    std::vector<long> counts(W * H, 0);
    // Repeats the model's seeding and its two draws. Iterations 9403 to 9999, 597 of them, take
    // the wrapped seeds.
    for (int j = 0; j < iterations; ++j) {
        float scaled = static_cast<float>(j * 37 + 1) * 12345.0f;
        scaled -= 4294967296.0f * std::floor(scaled / 4294967296.0f);
        uint32_t state = particleHash(static_cast<uint32_t>(scaled));
        state = particleHash(state);
        const float x = static_cast<float>(state) * 2.3283064365386963e-10f * (W - 1);
        state = particleHash(state);
        const float y = static_cast<float>(state) * 2.3283064365386963e-10f * (H - 1);
        const int px = static_cast<int>(std::nearbyint(x)), py = static_cast<int>(std::nearbyint(y));
        // On level ground the droplet stays where it spawned, so the edge test of the first step
        // can be applied to the spawn texel itself.
        if (px >= W - 1 || py >= H - 1) continue;  // stops before it counts
        counts[py * W + px] += 100;
    }
    const long most = *std::max_element(counts.begin(), counts.end());
    ASSERT_GT(most, 0);
    int mismatches = 0;
    for (int i = 0; i < W * H; ++i) {
        const float want = std::log2(1.0f + static_cast<float>(counts[i]) / static_cast<float>(most));
        if (std::fabs(r.flow[i] - want) > 1e-3f) ++mismatches;
    }
    // A spawn exactly half-way between two texels may round either way on
    // the GPU; anything more is a different particle pattern.
    EXPECT_LE(mismatches, 2);
}

TEST_F(ParticleTest, EarlyReturnsAndHostileParameters) {
    initWorld(32, 32);
    const auto terrain = cone(32, 32, 10);
    for (float iters : {0.0f, -3.0f}) {
        const auto r = run(terrain, {{"Iterations", iters}});
        for (float v : r.out) ASSERT_EQ(v, -77.0f);  // returned unwritten
        EXPECT_FALSE(r.masks);
    }
    // No terrain at all: "In" stays unset, and the output has to keep its fill just as with no
    // iterations.
    const auto noIn = run({}, {{"Iterations", 5}});
    for (float v : noIn.out) ASSERT_EQ(v, -77.0f);
    EXPECT_FALSE(noIn.masks);

    // Far outside every range: clamped to at most 8 passes, factor 32 and
    // 2048 steps; no physics value reaches zero.
    const auto r = run(terrain, {{"Iterations", 2}, {"Passes", 1e9f}, {"Scale", 1e9f}, {"Lifetime", 1e12f},
                                 {"Acceleration", -5}, {"Particle Density", 0}, {"Capacity", -1},
                                 {"Rain Density", 50}, {"Friction", std::nanf("")}, {"Details", 9}});
    ASSERT_TRUE(r.masks);
    for (float v : r.out) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ParticleTest, EveryInitialisationRenewsThePerTypeTextures) {
    initWorld(16, 16);
    auto* impl = static_cast<ParticleErosionImplState*>(ctx_->typeState(ActionParticleErosion).get());
    ASSERT_NE(impl, nullptr);
    // Copied before initGpu runs again, since that call overwrites the ids in the same record.
    const GLuint oldEmpty = impl->emptyMaskTex, oldMax = impl->maxTex;
    ASSERT_TRUE(glIsTexture(oldEmpty) && glIsTexture(oldMax));
    node(ActionParticleErosion)->initGpu(*ctx_);
    EXPECT_EQ(static_cast<ParticleErosionImplState*>(ctx_->typeState(ActionParticleErosion).get()), impl);
    EXPECT_TRUE(glIsTexture(impl->emptyMaskTex) && glIsTexture(impl->maxTex));
    // Exactly two textures live for the record: the old pair was deleted,
    // so either its ids were handed out again or they are gone.
    for (GLuint old : {oldEmpty, oldMax})
        EXPECT_TRUE(old == impl->emptyMaskTex || old == impl->maxTex || !glIsTexture(old)) << old;
    // Starts at -1 so that a read which writes nothing does not pass for zero. GL writes the whole
    // level into this one float, so the texture has to be 1 x 1.
    float zero = -1.0f;
    glBindTexture(GL_TEXTURE_2D, impl->emptyMaskTex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, &zero);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(zero, 0.0f);
}

TEST_F(ParticleTest, GraphRunKeepsTheThreeMasksAndFreesTheirTextures) {
    const int W = 40, H = 40;
    initWorld(W, H);
    NodeGraph graph;
    GraphNode* input = graph.createNode(ActionInput, {0, 0});
    input->params["Source"] = 1;
    input->params["Height Scale"] = 1;
    auto image = std::make_shared<HeightmapData>();
    image->width = W;
    image->height = H;
    image->pixels = cone(W, H, 15);
    input->heightmapData = image;
    const uint64_t inputPin = input->outputs[0].id;
    GraphNode* pe = graph.createNode(ActionParticleErosion, {1, 0});
    pe->params["Iterations"] = 10;
    const uint64_t id = pe->id;
    graph.createLink(inputPin, pe->inputs[0].id);

    exec_->executeDagPartial(graph, id, {});
    const GraphNode* n = graph.findNode(id);
    ASSERT_TRUE(n->streamOutputs.heights);
    for (const char* name : {"Flow", "Erosion", "Sediment"}) {
        ASSERT_TRUE(n->streamOutputs.extraFloats.count(name)) << name;
        EXPECT_EQ(n->streamOutputs.extraFloats.at(name)->size(), static_cast<size_t>(W * H));
    }
    // The state record outlives the run, but its texture ids must be back to 0, the GL name for no
    // texture. The masks survive only as the float vectors checked above.
    const ParticleErosionState* s = particleState(&n->stateSlot);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->flowTexture, 0u);
    EXPECT_EQ(s->erosionTexture, 0u);
    EXPECT_EQ(s->sedimentTexture, 0u);
}

}  // namespace
}  // namespace orvane::test
