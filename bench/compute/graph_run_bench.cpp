// Graph evaluation on a 30-node chain at 256 x 256: a run where nothing
// changed (the fast path: no node runs, one upload), a run where only the
// last node changed (one node runs, the rest are cache hits), and a full run
// of all 30. "nodes_run" per iteration shows the share of work redone.
#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "compute/executor.h"
#include "compute/program_table.h"
#include "graph/inode.h"
#include "graph/node_graph.h"
#include "graph/node_registry.h"
#include "support/gl_context.h"

namespace {

using namespace orvane;

// Times executeDagPartial on a chain of test nodes whose compute counts its own calls in g_runs.
// The shared Chain is built on first use: it registers the node type, initializes the executor,
// links the nodes and evaluates them once, so timing starts with filled caches. Two cases change
// the Add parameter of one node and invalidate from it before each run, while the third runs the
// graph untouched. Each case notes g_runs before its loop, and finish turns the difference into an
// average per iteration.
constexpr int kSize = 256;
constexpr int kChain = 30;
// StepNode reports this number and createNode is given it, so the two uses must stay the same.
constexpr int kStepType = 9301;

// A node without input starts from x + y. With Add = 1, texel (10, 20) becomes 30 x 0.99 + 1 =
// 30.7 in the first node and 30.7 x 0.99 + 1 = 31.393 in the second. The bounds test lets a
// dispatch that is rounded up to whole 16 x 16 groups pass the image edge without writing.
const char* kStepSource = R"glsl(#version 430 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 0, r32f) uniform readonly image2D u_in;
layout(binding = 1, r32f) uniform writeonly image2D u_out;
uniform float u_add;
uniform int u_hasInput;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_out)))) return;
    float h = u_hasInput != 0 ? imageLoad(u_in, p).r : float(p.x + p.y);
    imageStore(u_out, p, vec4(h * 0.99 + u_add, 0.0, 0.0, 0.0));
}
)glsl";

// Grows over the whole process and is never reset, so only differences between two readings mean
// anything.
int g_runs = 0;

// A modifier: out = in * 0.99 + "Add", one compute pass.
class StepNode : public INode {
public:
    std::string displayName() const override { return "Step"; }
    int typeId() const override { return kStepType; }
    int category() const override { return CategoryModifiers; }
    // The name "In" is also the key that compute looks up in inputTextures; renaming the pin here
    // alone would make every node act as if it had no input.
    std::vector<PinDesc> pins() const override { return {{PinInput, PinHeight, "In"}, {PinOutput, PinHeight, "Out"}}; }
    std::vector<ParamDesc> paramDescs() const override { return {}; }
    ParamMap defaultParams() const override { return {{"Add", 1.0f}}; }
    void initGpu(ComputeContext& ctx) override {
        program_ = compileComputeProgram(*ctx.programs, "bench_step", kStepSource);
        addLoc_ = glGetUniformLocation(program_, "u_add");
        hasInputLoc_ = glGetUniformLocation(program_, "u_hasInput");
    }
    unsigned compute(ComputeContext& ctx, const NodeInputs& in, unsigned out) override {
        ++g_runs;
        auto it = in.inputTextures.find("In");
        glUseProgram(program_);
        if (it != in.inputTextures.end())
            glBindImageTexture(0, it->second, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        else
            glBindImageTexture(0, out, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32F);
        glBindImageTexture(1, out, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
        auto add = in.params->find("Add");
        glUniform1f(addLoc_, add == in.params->end() ? 1.0f : add->second);
        glUniform1i(hasInputLoc_, it != in.inputTextures.end() ? 1 : 0);
        dispatchComputeGrid(ctx.width, ctx.height);
        // The next node reads this output with imageLoad. Without the barrier it could see texels
        // from before these image stores.
        glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        return out;
    }
    int outputType() const override { return PinHeight; }

private:
    unsigned program_ = 0;
    // GL ignores a glUniform call on location -1, so an unset location changes nothing.
    int addLoc_ = -1;
    int hasInputLoc_ = -1;
};

struct Chain {
    Executor executor;
    NodeGraph graph;
    uint64_t last = 0;
    bool ok = false;
    Chain() {
        if (!test::GlContext::get()) return;
        // Takes the existing factories and appends to them, so the other node types stay
        // registered. This has to come before createNode asks for the step type.
        auto factories = nodeTypeFactories();
        factories.push_back([] { return std::make_unique<StepNode>(); });
        setNodeTypeFactories(std::move(factories));
        if (!executor.initialize(kSize, kSize)) return;
        uint64_t prev = 0;
        for (int i = 0; i < kChain; ++i) {
            GraphNode* n = graph.createNode(kStepType, {0, 0});
            // Ids are kept across iterations instead of node pointers, and the previous node is
            // looked up again by id, so adding nodes cannot leave a stale pointer in use.
            const uint64_t id = n->id;
            const uint64_t in = n->inputs[0].id;
            // Zero means there is no previous node yet. The first node therefore stays unlinked
            // and generates the heights, and 30 nodes get 29 links.
            if (prev) graph.createLink(graph.findNode(prev)->outputs[0].id, in);
            prev = id;
        }
        last = prev;
        // Evaluates the whole chain once outside the timed loops; otherwise the first run of the
        // unchanged case would have to compute the nodes.
        executor.executeDagPartial(graph, last, nullptr);
        ok = true;
    }
};

Chain& chain() {
    static Chain c;
    return c;
}

void finish(benchmark::State& state, int runsBefore) {
    // kAvgIterations divides by the iteration count: 300 node runs over 10 iterations show as 30.
    state.counters["nodes_run"] =
        benchmark::Counter(static_cast<double>(g_runs - runsBefore), benchmark::Counter::kAvgIterations);
}

void BM_GraphRun_NothingChanged(benchmark::State& state) {
    Chain& c = chain();
    if (!c.ok) return state.SkipWithError("no GL context");
    const int before = g_runs;
    for (auto _ : state) c.executor.executeDagPartial(c.graph, c.last, nullptr);
    // Stands after the loop, so it is not timed; it drains the GL queue before the next benchmark
    // starts.
    glFinish();
    finish(state, before);
}

void BM_GraphRun_LastNodeChanged(benchmark::State& state) {
    Chain& c = chain();
    if (!c.ok) return state.SkipWithError("no GL context");
    const int before = g_runs;
    float add = 1.0f;
    for (auto _ : state) {
        // Add takes the values 2, 3, 4 and so on, so consecutive iterations ask for different
        // results. Writing the parameter does not invalidate anything by itself, hence the
        // explicit call that follows.
        c.graph.findNode(c.last)->params["Add"] = (add += 1.0f);
        c.graph.invalidateDownstream(c.last);
        c.executor.executeDagPartial(c.graph, c.last, nullptr);
    }
    finish(state, before);
}

void BM_GraphRun_FullChain(benchmark::State& state) {
    Chain& c = chain();
    if (!c.ok) return state.SkipWithError("no GL context");
    const int before = g_runs;
    // The front node is the first one created, the source of the chain, so invalidating downstream
    // from it reaches all 30 nodes.
    const uint64_t first = c.graph.nodes.front().id;
    float add = 1.0f;
    for (auto _ : state) {
        c.graph.findNode(first)->params["Add"] = (add += 1.0f);
        c.graph.invalidateDownstream(first);
        c.executor.executeDagPartial(c.graph, c.last, nullptr);
    }
    finish(state, before);
}

BENCHMARK(BM_GraphRun_NothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphRun_LastNodeChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphRun_FullChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
