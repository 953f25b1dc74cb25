#pragma once
// Test-only node types for graph evaluation. Each type's output is a pure
// function of its parameters and inputs, in exact small integers (or exact
// 0/1 and quarter weights for masks), so a cache-free CPU model of the graph
// predicts every value bit for bit. compute() reads its input textures back,
// applies the same function on the CPU and uploads the result, so what is
// tested is the executor's plumbing, not GLSL. Every compute call is counted
// per node instance (the "_tag" parameter).
#include <glad/gl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/inode.h"
#include "graph/node_graph.h"
#include "graph/node_registry.h"
#include "support/gl_context.h"

namespace orvane::test {

using Grid = std::vector<float>;
using GridInputs = std::map<std::string, Grid>;
// nullopt: the node writes nothing (a missing required input).
using GridFn = std::function<std::optional<Grid>(const ParamMap&, const GridInputs&, int w, int h)>;

enum : int {
    TSrc = 9101,     // source: (P*37 + i*11) % 997
    TMod = 9102,     // modifier "In" (+ "Mask" blended by the executor): (in*3 + P) % 997
    TMix = 9103,     // merge "A", "B", static "Mask": (A + 2B + 5*Mask + P) % 997, missing = 0
    TMaskN = 9104,   // mask from heights "In": 1 where (in + P) is even
    TStamp = 9105,   // modifier with an extra "Mask" output: (in + 5P) % 997, extra (i + P) % 2
    TInvert = 9106,  // mask from a mask "in": 1 - in
    TConst = 9107,   // source: P everywhere
    TConstMask = 9108,  // mask source: P / 4 everywhere
    TTerrain = 9109,    // source that sets its own terrain bytes (P) and frost (1)
    TTri = 9110,        // modifier with inputs "A", "Terrain", "In": sum, missing = 0
    TDual = 9111,       // mask node with a height output too (its own height source): P / 4
};

inline float param(const ParamMap& p, const char* key) {
    auto it = p.find(key);
    return it == p.end() ? 0.0f : it->second;
}

inline std::map<int, int>& runCounts() {
    static std::map<int, int> counts;
    return counts;
}

struct TypeDef {
    int id;
    const char* name;
    int category;
    std::vector<PinDesc> pins;
    int outputType;
    GridFn fn;
};

inline Grid makeGrid(int w, int h, const std::function<float(int)>& f) {
    Grid g(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) g[i] = f(i);
    return g;
}

inline float mod997(float v) { return static_cast<float>(static_cast<long long>(v) % 997); }

inline const std::vector<TypeDef>& typeDefs() {
    static const std::vector<TypeDef> defs = [] {
        std::vector<TypeDef> d;
        d.push_back({TSrc, "Src", CategorySources, {{PinOutput, PinHeight, "Out"}}, PinHeight,
                     [](const ParamMap& p, const GridInputs&, int w, int h) -> std::optional<Grid> {
                         const float P = param(p, "P");
                         return makeGrid(w, h, [&](int i) { return mod997(P * 37 + i * 11.0f); });
                     }});
        d.push_back({TMod, "Mod", CategoryModifiers,
                     {{PinInput, PinHeight, "In"}, {PinInput, PinMask, "Mask"}, {PinOutput, PinHeight, "Out"}},
                     PinHeight,
                     [](const ParamMap& p, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         auto it = in.find("In");
                         if (it == in.end()) return std::nullopt;
                         const float P = param(p, "P");
                         return makeGrid(w, h, [&](int i) { return mod997(it->second[i] * 3 + P); });
                     }});
        d.push_back({TMix, "Mix", CategoryMerge,
                     {{PinInput, PinHeight, "A"},
                      {PinInput, PinHeight, "B"},
                      {PinInput, PinMask, "Mask"},
                      {PinOutput, PinHeight, "Out"}},
                     PinHeight,
                     [](const ParamMap& p, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         auto get = [&](const char* k, int i) {
                             auto it = in.find(k);
                             return it == in.end() ? 0.0f : it->second[i];
                         };
                         const float P = param(p, "P");
                         return makeGrid(w, h, [&](int i) {
                             return mod997(get("A", i) + 2 * get("B", i) + 5 * get("Mask", i) + P);
                         });
                     }});
        d.push_back({TMaskN, "MaskN", CategoryMask, {{PinInput, PinHeight, "In"}, {PinOutput, PinMask, "Out"}},
                     PinMask,
                     [](const ParamMap& p, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         auto it = in.find("In");
                         if (it == in.end()) return std::nullopt;
                         const long long P = static_cast<long long>(param(p, "P"));
                         return makeGrid(w, h, [&](int i) {
                             return (static_cast<long long>(it->second[i]) + P) % 2 == 0 ? 1.0f : 0.0f;
                         });
                     }});
        d.push_back({TStamp, "Stamp", CategoryModifiers,
                     {{PinInput, PinHeight, "In"}, {PinOutput, PinHeight, "Out"}, {PinOutput, PinMask, "Mask"}},
                     PinHeight,
                     [](const ParamMap& p, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         auto it = in.find("In");
                         if (it == in.end()) return std::nullopt;
                         const float P = param(p, "P");
                         return makeGrid(w, h, [&](int i) { return mod997(it->second[i] + 5 * P); });
                     }});
        d.push_back({TInvert, "Invert", CategoryMask, {{PinInput, PinMask, "in"}, {PinOutput, PinMask, "Out"}},
                     PinMask,
                     [](const ParamMap&, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         auto it = in.find("in");
                         if (it == in.end()) return std::nullopt;
                         return makeGrid(w, h, [&](int i) { return 1.0f - it->second[i]; });
                     }});
        d.push_back({TConst, "Const", CategorySources, {{PinOutput, PinHeight, "Out"}}, PinHeight,
                     [](const ParamMap& p, const GridInputs&, int w, int h) -> std::optional<Grid> {
                         return Grid(static_cast<size_t>(w) * h, param(p, "P"));
                     }});
        d.push_back({TConstMask, "ConstMask", CategoryMask, {{PinOutput, PinMask, "Out"}}, PinMask,
                     [](const ParamMap& p, const GridInputs&, int w, int h) -> std::optional<Grid> {
                         return Grid(static_cast<size_t>(w) * h, param(p, "P") / 4.0f);
                     }});
        d.push_back({TTerrain, "TerrainSrc", CategorySources, {{PinOutput, PinHeight, "Out"}}, PinHeight,
                     [](const ParamMap& p, const GridInputs&, int w, int h) -> std::optional<Grid> {
                         return Grid(static_cast<size_t>(w) * h, param(p, "P"));
                     }});
        d.push_back({TTri, "Tri", CategoryModifiers,
                     {{PinInput, PinHeight, "A"},
                      {PinInput, PinHeight, "Terrain"},
                      {PinInput, PinHeight, "In"},
                      {PinOutput, PinHeight, "Out"}},
                     PinHeight,
                     [](const ParamMap&, const GridInputs& in, int w, int h) -> std::optional<Grid> {
                         return makeGrid(w, h, [&](int i) {
                             float s = 0;
                             for (const auto& [k, g] : in) s += g[i];
                             return s;
                         });
                     }});
        d.push_back({TDual, "Dual", CategoryMask, {{PinOutput, PinMask, "Out"}, {PinOutput, PinHeight, "Heights"}},
                     PinMask,
                     [](const ParamMap& p, const GridInputs&, int w, int h) -> std::optional<Grid> {
                         return Grid(static_cast<size_t>(w) * h, param(p, "P") / 4.0f);
                     }});
        return d;
    }();
    return defs;
}

inline const TypeDef* findDef(int id) {
    for (const TypeDef& d : typeDefs())
        if (d.id == id) return &d;
    return nullptr;
}

// The Stamp type's per-instance record: its extra "Mask" output texture.
struct StampState {
    unsigned tex = 0;
    ~StampState() {
        if (tex) glDeleteTextures(1, &tex);
    }
};

inline void writeGrid(unsigned tex, int w, int h, const Grid& g) {
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_FLOAT, g.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

class GridNode : public INode {
public:
    explicit GridNode(const TypeDef& def) : def_(def) {}
    std::string displayName() const override { return def_.name; }
    int typeId() const override { return def_.id; }
    int category() const override { return def_.category; }
    std::vector<PinDesc> pins() const override { return def_.pins; }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override { return {{"P", 1.0f}}; }
    unsigned compute(ComputeContext&, const NodeInputs& in, unsigned out) override {
        ++runCounts()[static_cast<int>(param(*in.params, "_tag"))];
        GridInputs grids;
        for (const auto& [name, tex] : in.inputTextures) grids[name] = readTextureR32F(tex, in.width, in.height);
        if (auto result = def_.fn(*in.params, grids, in.width, in.height)) writeGrid(out, in.width, in.height, *result);
        if (def_.id == TStamp && in.stateSlot) {
            if (!*in.stateSlot) *in.stateSlot = std::make_shared<StampState>();
            auto* s = static_cast<StampState*>(in.stateSlot->get());
            if (!s->tex) s->tex = makeTextureR32F(in.width, in.height);
            const float P = param(*in.params, "P");
            writeGrid(s->tex, in.width, in.height,
                      makeGrid(in.width, in.height, [&](int i) { return static_cast<float>((i + static_cast<int>(P)) % 2); }));
        }
        return out;
    }
    NodeResult execute(ComputeContext& ctx, const NodeInputs& in, unsigned out) override {
        NodeResult r = INode::execute(ctx, in, out);
        if (def_.id == TTerrain) {
            const size_t n = static_cast<size_t>(in.width) * in.height;
            r.streams.textures = std::make_shared<std::vector<uint8_t>>(n, static_cast<uint8_t>(param(*in.params, "P")));
            r.streams.frost = std::make_shared<std::vector<uint8_t>>(n, 1);
        }
        return r;
    }
    int outputType() const override { return def_.outputType; }
    void extraOutputs(const NodeInputs& in, TextureOutputs& out) const override {
        if (def_.id != TStamp || !in.stateSlot || !*in.stateSlot) return;
        auto* s = static_cast<StampState*>(in.stateSlot->get());
        if (s->tex) out["Mask"] = s->tex;
    }

private:
    const TypeDef& def_;
};

// Adds the test types to the factory list (once per process), so every
// executor initialisation registers fresh objects of them.
inline void installTestTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto factories = nodeTypeFactories();
    for (const TypeDef& d : typeDefs()) factories.push_back([&d] { return std::make_unique<GridNode>(d); });
    setNodeTypeFactories(std::move(factories));
}

}  // namespace orvane::test
