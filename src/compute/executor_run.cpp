// Graph evaluation: the upstream closure of a target node, evaluated in
// topological order with a cache key per node, and the step that runs one
// node (cache hit, GPU execution, or zeros for an unregistered type).
#include <glad/gl.h>

#include <cstdio>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/core/logger.h"
#include "compute/executor.h"
#include "graph/inode.h"
#include "graph/instance_state.h"
#include "graph/node_graph.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"
#include "worldpainter/wp_types.h"

namespace orvane {

// Evaluates one target node together with the nodes it depends on, reusing cached results where a
// key is unchanged. executeDagPartial collects the upstream closure, derives the keys in
// topological order, then either restores the target from cached bundles or calls executeNodeStep
// node by node. This struct is the scratch state of one such run: a step leaves its results here
// for later nodes to read through resolveInput, while the lasting copies go into the nodes' stream
// bundles. Int keys are indices into graph.nodes, so that list must not be reordered or resized
// during a run.
struct Executor::GraphRun {
    std::unordered_map<uint64_t, int> idToIndex;
    std::vector<int> order;             // upstream nodes in topological order
    std::unordered_set<int> upstream;   // the same as a set
    std::unordered_map<int, uint64_t> freshKeys;
    std::unordered_map<int, std::optional<int>> heightSource;
    // Counts links, not nodes: a source feeding two pins of one consumer counts 2, and both are
    // taken off when that consumer has run.
    std::unordered_map<int, int> consumers;
    // The node's main output in this run; dropped once its last consumer ran.
    std::unordered_map<int, FloatBuffer> runData;
    // Node index, then output name; resolveInput looks the inner key up by the link's srcPin.
    std::unordered_map<int, std::unordered_map<std::string, FloatBuffer>> runNamed;
    // Where read-back landed. An executed node's main vector is taken over
    // by its bundle (main is null afterwards); zeros of an unregistered
    // type stay here.
    struct Record {
        FloatBuffer main;
        int width = 0;
        int height = 0;
    };
    std::unordered_map<int, Record> records;
    std::unordered_map<int, NodeResult> results;
    std::unordered_map<int, unsigned> queries;  // GL_TIME_ELAPSED per executed node
};

namespace {

// A zero or negative side gives 0 cells. Both sides are widened before multiplying, so with a
// 64-bit size_t 65536 x 65536 gives 4294967296 instead of overflowing int.
size_t cells(int width, int height) {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// Mask kind: the node's main output is a mask (its bundle's `mask`).
bool isMaskKind(const GraphNode& node) {
    // A registered type decides by its declared output. Otherwise the category does: export nodes
    // count as masks, and merge nodes do when one of their output pins is a mask, which also
    // covers types the registry does not know.
    if (const INode* type = NodeRegistry::instance().find(node.typeId))
        if (type->outputType() == PinMask) return true;
    if (node.category == CategoryExport) return true;
    if (node.category == CategoryMerge)
        for (const GraphPin& pin : node.outputs)
            if (pin.dataType == PinMask) return true;
    return false;
}

// The node whose heights travel with a mask-producing node's output.
std::optional<int> findHeightSource(const NodeGraph& graph, int index,
                                    const std::unordered_map<uint64_t, int>& idToIndex) {
    const GraphNode& node = graph.nodes[index];
    bool maskOut = false, heightOut = false;
    for (const GraphPin& pin : node.outputs) {
        maskOut = maskOut || pin.dataType == PinMask;
        heightOut = heightOut || pin.dataType == PinHeight;
    }
    if (node.category != CategoryMask && node.category != CategoryExport && !maskOut) return std::nullopt;
    // A node with both a mask and a height output is its own source; executeNodeStep tests for
    // this index to leave the node's heights alone.
    if (heightOut) return index;

    // The first link, in graph.links order, that enters a height input is preferred. The match
    // goes by pin id here, while the other lookups in this code compare pin names.
    const GraphLink* chosen = nullptr;
    for (const GraphLink& link : graph.links) {
        if (link.dstNode != node.id) continue;
        for (const GraphPin& pin : node.inputs)
            if (pin.id == link.endPin && pin.dataType == PinHeight) chosen = &link;
        if (chosen) break;
    }
    // With no height input linked, the first link into the node is taken whatever its type. One
    // hop is enough: a mask source that has run already carries the heights of its own source in
    // its bundle.
    if (!chosen)
        for (const GraphLink& link : graph.links)
            if (link.dstNode == node.id) {
                chosen = &link;
                break;
            }
    if (!chosen) return std::nullopt;
    auto it = idToIndex.find(chosen->srcNode);
    if (it == idToIndex.end()) return std::nullopt;
    return it->second;
}

// The first link entering the node's pin of this name whose source is in the graph.
const GraphLink* firstLinkInto(const NodeGraph& graph, const GraphNode& node, const std::string& pinName,
                               const std::unordered_map<uint64_t, int>& idToIndex) {
    // The search stops at the first matching link. If that link's source is not in the graph the
    // result is null, and later links into the same pin are not tried; resolveInput follows the
    // same rule.
    for (const GraphLink& link : graph.links)
        if (link.dstNode == node.id && link.dstPin == pinName) return idToIndex.count(link.srcNode) ? &link : nullptr;
    return nullptr;
}

// Guards one node execution: when the step is left by an exception, the
// timer query is ended and deleted and the pool textures go back.
class GpuTimerScope {
public:
    // Holds references, so textures added to the list after construction are covered too. The
    // pool, the list and the query variable must outlive the guard.
    GpuTimerScope(TexturePool& pool, std::vector<unsigned>& poolTextures, unsigned& query)
        : pool_(pool), textures_(poolTextures), query_(query) {}
    GpuTimerScope(const GpuTimerScope&) = delete;
    GpuTimerScope& operator=(const GpuTimerScope&) = delete;
    ~GpuTimerScope() {
        if (done_) return;
        // The query has to be ended before it is deleted, and only if it is still running; end()
        // clears begun_, so an exception during read-back does not end it twice.
        if (begun_) glEndQuery(GL_TIME_ELAPSED);
        if (query_ != 0) glDeleteQueries(1, &query_);
        query_ = 0;
        for (unsigned tex : textures_) pool_.release(tex);
        textures_.clear();
    }
    void begin() {
        glBeginQuery(GL_TIME_ELAPSED, query_);
        begun_ = true;
    }
    void end() {
        if (begun_) glEndQuery(GL_TIME_ELAPSED);
        begun_ = false;
    }
    // The step finished normally and takes care of everything itself.
    void complete() { done_ = true; }
    // The context was reset: the pool and the query died with it.
    void dismiss() { done_ = true; }

private:
    TexturePool& pool_;
    std::vector<unsigned>& textures_;
    unsigned& query_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace

// The text takes 18 characters plus the terminator, which fits the 24 bytes. For example, 255
// becomes 0x00000000000000ff.
std::string Executor::formatHashHex(uint64_t value) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llx", static_cast<unsigned long long>(value));
    return buf;
}

// Builds a node's key from its parameters, the extra value and the keys of its sources, so a
// source's changed key reaches the nodes below it through their input hashes. Sources must have
// their keys in freshKeys before this is called; a source without one is left out of the hash. An
// unregistered type gets key 0.
uint64_t Executor::computeNodeHash(const GraphNode& node, const std::unordered_map<int, uint64_t>& freshKeys,
                                   const NodeGraph& graph, const std::unordered_map<uint64_t, int>& idToIndex,
                                   uint64_t extra) {
    InputHashMap inputHashes;
    for (const GraphLink& link : graph.links) {
        if (link.dstNode != node.id) continue;
        auto src = idToIndex.find(link.srcNode);
        if (src == idToIndex.end()) continue;
        auto key = freshKeys.find(src->second);
        if (key == freshKeys.end()) continue;
        inputHashes[link.dstPin] = key->second;
    }
    const INode* type = NodeRegistry::instance().find(node.typeId);
    if (!type) return 0;
    return type->hash(node.params, node.stringParams, node.curveParams, inputHashes, extra);
}

void Executor::notePoolPeak(const std::string& nodeName) {
    lastRun_.poolPeakBytes = std::max(lastRun_.poolPeakBytes, pool_.totalBytes);
    // Strictly greater, so on a tie the earlier node keeps the title: samples of 100, 300 and 300
    // MB name the second node.
    if (pool_.totalBytes > lastRun_.worstNodeBytes) {
        lastRun_.worstNodeBytes = pool_.totalBytes;
        lastRun_.worstNode = nodeName;
    }
}

// Finds the data entering a pin: the source's named output matching the link's srcPin if there is
// one, otherwise its main output. Null means the pin is unlinked, the source is not in the graph,
// or it has no data in this run. The returned pointer shares ownership, so the vector stays alive
// even if the run drops its own entry.
std::shared_ptr<const std::vector<float>> Executor::resolveInput(const NodeGraph& graph, const GraphNode& node,
                                                                 const std::string& pinName,
                                                                 const GraphRun& run) const {
    const GraphLink* link = nullptr;
    for (const GraphLink& l : graph.links)
        if (l.dstNode == node.id && l.dstPin == pinName) {
            link = &l;
            break;
        }
    if (!link) return nullptr;
    auto src = run.idToIndex.find(link->srcNode);
    if (src == run.idToIndex.end()) return nullptr;
    auto named = run.runNamed.find(src->second);
    if (named != run.runNamed.end()) {
        auto it = named->second.find(link->srcPin);
        if (it != named->second.end()) return it->second;
    }
    auto data = run.runData.find(src->second);
    return data == run.runData.end() ? nullptr : data->second;
}

// Runs the node at this position of run.order and publishes its output in run.runData. The nodes
// before it must have been stepped already, because inputs come from runData and from the source
// bundles. Returns false only after a context reset, when the run cannot go on; storing the new
// key is left to the caller.
bool Executor::executeNodeStep(NodeGraph& graph, GraphRun& run, int position, const ProgressFn& progress) {
    const int index = run.order[position];
    const int total = static_cast<int>(run.order.size());
    GraphNode& node = graph.nodes[index];
    const uint64_t fresh = run.freshKeys[index];
    const bool maskKind = isMaskKind(node);
    const size_t worldCells = cells(width_, height_);
    StreamBundle& bundle = node.streamOutputs;

    // ---- Cache hit ----
    if (node.storedHash == fresh && bundle.heights && bundle.width == width_ && bundle.height == height_ &&
        (!maskKind || (bundle.mask && !bundle.mask->empty()))) {
        logDebug("Executor: partial cache hit for " + node.name + " id=" + std::to_string(node.id));
        // Matching keys are not enough for a hit: the bundle must also have the current world
        // size, and a mask node needs a non-empty mask. The vectors are shared, not copied, and
        // must be entered in the run because nodes further down may still execute and read them.
        run.runData[index] = maskKind ? bundle.mask : bundle.heights;
        if (!bundle.extraFloats.empty()) {
            auto& named = run.runNamed[index];
            named.clear();
            for (const auto& [name, vec] : bundle.extraFloats)
                if (vec) named[name] = vec;
        }
        node.cached = true;
        return true;
    }

    INode* type = NodeRegistry::instance().find(node.typeId);

    // ---- Unregistered type: zeros ----
    if (!type) {
        // The zeros are held by the run alone; the node's bundle is not written. The record keeps
        // its pointer after runData is dropped, so a mask target whose height source is this node
        // still finds heights in the final upload.
        GraphRun::Record& record = run.records[index];
        record.main = std::make_shared<const std::vector<float>>(worldCells, 0.0f);
        record.width = width_;
        record.height = height_;
        run.runData[index] = record.main;
        run.runNamed.erase(index);
        node.lastExecMs = 0.0f;
        node.cached = true;
        return true;
    }

    // ---- Execution ----
    logDebug("Executor: partial re-execute " + node.name + " id=" + std::to_string(node.id) +
             " storedHash=" + formatHashHex(node.storedHash) + " freshHash=" + formatHashHex(fresh));
    if (progress) progress(position, total, node.name);

    ComputeContext& ctx = *context_;
    if (node.typeId == ActionMountain && !node.pointStream.empty()) {
        // The size is passed in bytes: 6 floats make 24. The context is filled after this call so
        // that it takes the buffer and counts the members hold by then.
        setPointStream(node.pointStream.data(), node.pointStream.size() * sizeof(float), node.peakCount,
                       node.seedCount);
        ctx.pointBuffer = pointBuffer_;
        ctx.peakCount = peakCount_;
        ctx.seedCount = seedCount_;
        ctx.streamHash = node.pointStreamHash;
    } else if (node.typeId == ActionMountain) {
        // No points of its own (every peak deleted, or a second Mountain node
        // without any): it must not draw the stream another node left here.
        ctx.peakCount = 0;
        ctx.seedCount = 0;
        ctx.streamHash = 0;
    }

    // Every pool texture this execution holds, returned once at the end.
    std::vector<unsigned> poolTextures;
    std::unordered_map<std::string, unsigned> inputTextures;
    for (const GraphPin& pin : node.inputs) {
        FloatBuffer data = resolveInput(graph, node, pin.name, run);
        // An unlinked pin gets no entry in inputTextures, and the mask blend further down relies
        // on that to tell whether "In" and "Mask" are both present.
        if (!data) continue;
        const unsigned tex = pool_.acquire();
        poolTextures.push_back(tex);
        uploadVecToTex(*data, tex, width_, height_);
        inputTextures[pin.name] = tex;
    }

    // A recycled texture holds its last user's data: a node that lacks an
    // input or skips texels outside the valid tiles must leave zeros there,
    // not another node's heights.
    const unsigned outputTex = pool_.acquire();
    poolTextures.push_back(outputTex);
    pool_.zeroFill(outputTex);

    NodeInputs inputs;
    inputs.params = &node.params;
    inputs.stringParams = &node.stringParams;
    inputs.curveParams = &node.curveParams;
    inputs.inputTextures = inputTextures;
    inputs.terrainFallback = terrainFallback(inputs.terrainFallbackStandIn);
    inputs.frostFallback = frostFallback(inputs.frostFallbackStandIn);
    inputs.terrainTypes = terrainTypes_;
    // Raw pointers into the node: ownership stays there, so the node must keep this data until
    // execute and the extra-output calls are done.
    inputs.heightmapData = node.heightmapData.get();
    inputs.paintMaskData = node.paintMaskData.get();
    inputs.stateSlot = &node.stateSlot;
    inputs.worldTerrain = worldTerrain_;
    inputs.worldFrost = worldFrost_;
    inputs.width = width_;
    inputs.height = height_;
    for (const GraphPin& pin : node.inputs) {
        const GraphLink* link = firstLinkInto(graph, node, pin.name, run.idToIndex);
        if (!link) continue;
        // Read from the source's bundle, not from runData: the bundle carries the terrain and
        // frost maps as well as the heights, and earlier steps have already brought it up to date.
        const StreamBundle& src = graph.nodes[run.idToIndex.at(link->srcNode)].streamOutputs;
        if (src.heights && src.width > 0)
            inputs.upstreamStreams[pin.name] = UpstreamStreams{src.width,    src.height,          src.heights,
                                                               src.textures, src.frost,           src.texturesStandIn,
                                                               src.frostStandIn};
        // Mask pins also get the values as CPU data. The named output the link leaves from goes
        // first, then the source's main mask; if both are absent or empty the pin has no entry.
        if (pin.dataType == PinMask) {
            auto extra = src.extraFloats.find(link->srcPin);
            if (extra != src.extraFloats.end() && extra->second && !extra->second->empty())
                inputs.maskData[pin.name] = extra->second;
            else if (src.mask && !src.mask->empty())
                inputs.maskData[pin.name] = src.mask;
        }
    }

    unsigned query = 0;
    glGenQueries(1, &query);
    // The guard must stand before execute runs, since an exception there would otherwise leave the
    // timer query active and the pool textures unreturned.
    GpuTimerScope scope(pool_, poolTextures, query);
    scope.begin();

    NodeResult result = type->execute(ctx, inputs, outputTex);
    // The node may return a texture other than outputTex, so everything below works on resultTex
    // and treats outputTex only as something to give back to the pool.
    unsigned resultTex = result.texture;

    if (checkContextReset()) {
        logError("Executor: executeDagPartial aborted at node '" + node.name + "' (id=" + std::to_string(node.id) +
                 ") due to GPU context reset; rebuilding GPU resources and invalidating all caches");
        // The pool and every query belong to the context that is gone: drop
        // them without handing anything back.
        scope.end();
        // The guard's destructor runs on return, after the rebuild below. Without this call it
        // would release texture names of the lost context into the pool.
        scope.dismiss();
        glDeleteQueries(1, &query);
        for (auto& [idx, q] : run.queries) glDeleteQueries(1, &q);
        run.queries.clear();
        for (int idx : run.order) graph.nodes[idx].executing = false;
        // The whole graph is reset, not just this run's nodes. The caller returns at once on
        // false, so no storedHash is written for this node.
        for (GraphNode& n : graph.nodes) n.resetCache();
        rebuildAfterContextLoss();
        return false;
    }

    // A modifier with both "In" and "Mask" linked keeps its result only
    // where the mask says so: in + (out - in) * mask.
    auto inTex = inputTextures.find("In");
    auto maskTex = inputTextures.find("Mask");
    if (node.category == CategoryModifiers && inTex != inputTextures.end() && maskTex != inputTextures.end()) {
        // With in 100, out 140 and mask 0.25 the result is 110; mask 0 gives the input back and
        // mask 1 the full result. The blend gets a texture of its own because it reads the other
        // three while writing.
        const unsigned blended = pool_.acquire();
        poolTextures.push_back(blended);
        ctx.blendMask(inTex->second, resultTex, maskTex->second, blended);
        // The texture handed to the node is no longer needed; the node may
        // have returned one of its own, which is not the pool's to take.
        std::erase(poolTextures, outputTex);
        pool_.release(outputTex);
        resultTex = blended;
    }

    TextureOutputs extraFloatTex, extraByteTex;
    type->extraOutputs(inputs, extraFloatTex);
    type->extraByteOutputs(inputs, extraByteTex);
    // Ending the timer before the read-back keeps the downloads out of the node's measured time,
    // while the blend and the extra-output calls are included.
    scope.end();

    // ---- Read-back ----
    std::vector<float> main;
    downloadTexToVec(resultTex, main, width_, height_);
    std::unordered_map<std::string, FloatBuffer> floats;
    for (const auto& [name, tex] : extraFloatTex) {
        auto vec = std::make_shared<std::vector<float>>();
        downloadTexToVec(tex, *vec, width_, height_);
        floats[name] = std::move(vec);
    }
    std::unordered_map<std::string, ByteBuffer> bytes;
    for (const auto& [name, tex] : extraByteTex) {
        auto vec = std::make_shared<std::vector<uint8_t>>();
        downloadR8ITexToVec(tex, *vec, width_, height_);
        bytes[name] = std::move(vec);
    }
    GraphRun::Record& record = run.records[index];
    record.width = width_;
    record.height = height_;
    // The bundle takes the vector over; the record keeps nothing, so a
    // mask target never finds this node's mask where heights are expected.
    record.main.reset();
    // One vector serves several owners: the run's data, the bundle's heights and, for a mask node,
    // the bundle's mask. It is const because they all see the same values.
    auto output = std::make_shared<const std::vector<float>>(std::move(main));
    run.runData[index] = output;
    if (!floats.empty())
        run.runNamed[index] = floats;
    else
        run.runNamed.erase(index);

    // ---- Terrain source: "In", else "Terrain", else "A" ----
    const GraphNode* terrainSource = nullptr;
    // The pin name ranks before link order: if "A" was linked first and "In" later, "In" still
    // wins. A link whose source is not in the graph is passed over.
    for (const char* pinName : {"In", "Terrain", "A"}) {
        for (const GraphLink& link : graph.links) {
            if (link.dstNode != node.id || link.dstPin != pinName) continue;
            auto src = run.idToIndex.find(link.srcNode);
            if (src == run.idToIndex.end()) continue;
            terrainSource = &graph.nodes[src->second];
            break;
        }
        if (terrainSource) break;
    }

    // Terrain types and frost are chosen separately, each from the node's own result, then the
    // terrain source, then the fallback. A node that writes only frost therefore still passes its
    // source's terrain types on.
    StreamBundle out;
    out.width = width_;
    out.height = height_;
    out.heights = output;
    // Whether a map is, or still holds cells of, a stand-in travels with it.
    if (result.streams.textures) {
        out.textures = result.streams.textures;
        out.texturesStandIn = result.streams.texturesStandIn;
    } else if (terrainSource && terrainSource->streamOutputs.textures) {
        out.textures = terrainSource->streamOutputs.textures;
        out.texturesStandIn = terrainSource->streamOutputs.texturesStandIn;
    } else {
        out.textures = inputs.terrainFallback;
        out.texturesStandIn = inputs.terrainFallbackStandIn;
    }
    if (result.streams.frost) {
        out.frost = result.streams.frost;
        out.frostStandIn = result.streams.frostStandIn;
    } else if (terrainSource && terrainSource->streamOutputs.frost) {
        out.frost = terrainSource->streamOutputs.frost;
        out.frostStandIn = terrainSource->streamOutputs.frostStandIn;
    } else {
        out.frost = inputs.frostFallback;
        out.frostStandIn = inputs.frostFallbackStandIn;
    }
    if (maskKind) {
        out.mask = output;
        // A mask's values are not heights, so the bundle's heights are replaced by those of the
        // height source, or by a copy of heights_ if that has the world's size. If neither
        // applies, heights stays the mask output. It is thus never null, which the cache test
        // relies on.
        const std::optional<int> hs = run.heightSource[index];
        if (hs && *hs == index) {
            // Its own height source: the output stays as heights.
        } else if (hs && graph.nodes[*hs].streamOutputs.heights && !graph.nodes[*hs].streamOutputs.heights->empty()) {
            out.heights = graph.nodes[*hs].streamOutputs.heights;
        } else if (heights_.size() == worldCells && worldCells > 0) {
            out.heights = std::make_shared<const std::vector<float>>(heights_);
        }
    }
    out.extraFloats = std::move(floats);
    out.extraBytes = std::move(bytes);
    node.streamOutputs = std::move(out);
    // Moved only now, because the texture and the streams were still being read from result above.
    run.results[index] = std::move(result);
    node.cached = true;

    // Big per-instance textures are not kept between runs.
    if (node.stateSlot) {
        switch (node.typeId) {
            case ActionParticleErosion: {
                auto* s = static_cast<ParticleErosionTextures*>(node.stateSlot.get());
                deleteTexture(s->flowTexture);
                deleteTexture(s->erosionTexture);
                deleteTexture(s->sedimentTexture);
                break;
            }
            case ActionThermalErosion:
                deleteTexture(static_cast<ThermalErosionTextures*>(node.stateSlot.get())->sedimentTexture);
                break;
            case ActionSnow:
                deleteTexture(static_cast<SnowTextures*>(node.stateSlot.get())->snowTexture);
                break;
            case ActionNoise: {
                auto* s = static_cast<NoiseTextures*>(node.stateSlot.get());
                // This texture goes back to the pool instead of being deleted. Setting the field
                // to 0 keeps a later pass from releasing it again.
                if (s->maskTexture != 0) {
                    pool_.release(s->maskTexture);
                    s->maskTexture = 0;
                }
                break;
            }
            default: break;
        }
    }

    // Must come before the step returns: the query now passes to run.queries, and an active guard
    // would delete it and release the textures once more.
    scope.complete();
    run.queries[index] = query;
    for (unsigned tex : poolTextures) pool_.release(tex);
    poolTextures.clear();
    pool_.trimTo(2);
    return true;
}

// Brings the height texture, and for a mask target the mask texture, up to date with the target
// node. Returns false without a compute context, for an unknown target, for a cycle or after a
// context reset. outputChanged_ is set by a full run, or by a restore whose target key differs
// from the last one.
bool Executor::executeDagPartial(NodeGraph& graph, uint64_t targetId, const ProgressFn& progress) {
    if (!context_) {
        logError("Executor: executeDagPartial refused - no compute context (initialize failed or resources released)");
        return false;
    }

    lastRun_.poolPeakBytes = pool_.totalBytes;
    lastRun_.worstNodeBytes = 0;
    lastRun_.worstNode.clear();
    pool_.peakBytes = pool_.totalBytes;
    pool_.peakTextureCount = static_cast<int64_t>(pool_.all.size());

    int target = -1;
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        if (graph.nodes[i].id == targetId) {
            target = static_cast<int>(i);
            break;
        }
    if (target < 0) {
        logError("Executor: executeDagPartial target node not found id=" + std::to_string(targetId));
        return false;
    }

    std::vector<int> topo;
    // The whole graph is sorted, so a cycle refuses the run even if it lies outside the target's
    // closure.
    if (!graph.topoSort(topo)) {
        logError("Executor: executeDagPartial topoSort failed (cycle)");
        return false;
    }

    GraphRun run;
    // emplace keeps the first index if an id occurs twice, which agrees with the target search
    // above.
    for (size_t i = 0; i < graph.nodes.size(); ++i) run.idToIndex.emplace(graph.nodes[i].id, static_cast<int>(i));
    // Walks the links backwards from the target. The insert reports whether a node is new, so a
    // source reached by two paths is queued once.
    std::deque<int> queue{target};
    run.upstream.insert(target);
    while (!queue.empty()) {
        const uint64_t id = graph.nodes[queue.front()].id;
        queue.pop_front();
        for (const GraphLink& link : graph.links) {
            if (link.dstNode != id) continue;
            auto src = run.idToIndex.find(link.srcNode);
            if (src != run.idToIndex.end() && run.upstream.insert(src->second).second) queue.push_back(src->second);
        }
    }
    // Filtering the sorted list keeps its order. The target comes last, since the other nodes kept
    // all feed it directly or indirectly.
    for (int idx : topo)
        if (run.upstream.count(idx)) run.order.push_back(idx);
    GraphNode& targetNode = graph.nodes[target];
    logDebug("Executor: executeDagPartial target=" + targetNode.name + " id=" + std::to_string(targetNode.id) +
             " upstreamSetSize=" + std::to_string(run.upstream.size()));

    for (int idx : run.order) {
        const GraphNode& n = graph.nodes[idx];
        // A Mountain node is keyed by its own point stream, so its key does not depend on which
        // stream was last loaded into the executor.
        const uint64_t extra = n.typeId == ActionMountain ? n.pointStreamHash : streamHash_;
        uint64_t key = computeNodeHash(n, run.freshKeys, graph, run.idToIndex, extra);
        // A layer source's output is what the link fetched into its slot,
        // not a parameter: the fetched values are part of its key, so the
        // nodes below it run again when a fetch brought other values.
        if (n.typeId == ActionLayerSource)
            key = fnv1aU64(key, layerSourceStateKey(static_cast<const LayerSourceState*>(n.stateSlot.get())));
        // Stored inside the loop because the nodes that follow read this key in computeNodeHash.
        run.freshKeys[idx] = key;
    }

    // This selects between the fast paths and a full run and names a node for the log. A full run
    // still starts at position 0, with executeNodeStep deciding for each node whether its cache
    // can be used.
    int firstInvalid = -1;
    for (size_t pos = 0; pos < run.order.size(); ++pos)
        if (graph.nodes[run.order[pos]].storedHash != run.freshKeys[run.order[pos]]) {
            firstInvalid = static_cast<int>(pos);
            break;
        }
    for (int idx : run.order) run.heightSource[idx] = findHeightSource(graph, idx, run.idToIndex);

    const size_t worldCells = cells(width_, height_);
    const uint64_t targetKey = run.freshKeys[target];
    auto holdsWorld = [this](const StreamBundle& s) {
        return s.heights && s.width == width_ && s.height == height_;
    };

    // ---- Fast paths: nothing changed, no GPU work ----
    if (firstInvalid < 0) {
        const StreamBundle& ts = targetNode.streamOutputs;
        bool restored = false;
        if (isMaskKind(targetNode)) {
            const std::optional<int> hs = run.heightSource[target];
            // A mask is restored only together with its heights, as both textures are uploaded
            // here. If the height source, the mask texture or matching sizes are lacking, control
            // falls through to the full run.
            if (hs && maskTexture_ != 0 && ts.mask && ts.mask->size() == worldCells &&
                holdsWorld(graph.nodes[*hs].streamOutputs)) {
                logDebug("Executor: executeDagPartial mask fast path from streamOutputs");
                uploadVecToTex(*ts.mask, maskTexture_, width_, height_);
                uploadVecToTex(*graph.nodes[*hs].streamOutputs.heights, heightTexture_, width_, height_);
                restored = true;
            }
        } else if (holdsWorld(ts)) {
            logDebug("Executor: executeDagPartial all hashes valid, restoring from streamOutputs");
            uploadVecToTex(*ts.heights, heightTexture_, width_, height_);
            restored = true;
        }
        if (restored) {
            // Restoring the same target again reports no change, while switching between two
            // cached targets does.
            if (targetKey != lastFinalHash_) {
                lastFinalHash_ = targetKey;
                outputChanged_ = true;
            }
            return true;
        }
        // The keys match but the textures could not be restored, so the full run is taken; the
        // index must also be valid for the log line below.
        firstInvalid = 0;
    }

    // ---- Full run ----
    logDebug("Executor: executeDagPartial firstInvalid at pos=" + std::to_string(firstInvalid) +
             " node=" + graph.nodes[run.order[firstInvalid]].name);
    for (int idx : run.order) graph.nodes[idx].executing = true;
    for (const GraphLink& link : graph.links) {
        auto s = run.idToIndex.find(link.srcNode);
        auto d = run.idToIndex.find(link.dstNode);
        if (s == run.idToIndex.end() || d == run.idToIndex.end()) continue;
        // Only links inside the closure count. If A feeds B and C, A starts at 2 and its data is
        // dropped after the second of them has run. The target feeds no node in the closure, so
        // its data is never dropped and is there for the final upload.
        if (run.upstream.count(s->second) && run.upstream.count(d->second)) ++run.consumers[s->second];
    }
    context_->pointBuffer = pointBuffer_;
    context_->peakCount = peakCount_;
    context_->seedCount = seedCount_;
    context_->streamHash = streamHash_;
    context_->hostHeights = &heights_;

    const int total = static_cast<int>(run.order.size());
    for (int pos = 0; pos < total; ++pos) {
        if (!executeNodeStep(graph, run, pos, progress)) return false;  // a context reset
        const int idx = run.order[pos];
        GraphNode& node = graph.nodes[idx];
        run.heightSource[idx] = findHeightSource(graph, idx, run.idToIndex);
        // Written only after the step succeeded. After an exception or a reset the new key is not
        // recorded as done.
        node.storedHash = run.freshKeys[idx];
        node.executing = false;
        for (const GraphLink& link : graph.links) {
            if (link.dstNode != node.id) continue;
            auto src = run.idToIndex.find(link.srcNode);
            if (src == run.idToIndex.end() || !run.upstream.count(src->second)) continue;
            if (--run.consumers[src->second] < 1) {
                // This drops the run's reference only; vectors also held by a node's bundle stay
                // alive as its cache.
                run.runData.erase(src->second);
                run.runNamed.erase(src->second);
            }
        }
        notePoolPeak(node.name);
        if (progress) progress(pos + 1, total, "");
    }

    for (int idx : run.order) graph.nodes[idx].executing = false;
    for (auto& [idx, query] : run.queries) {
        GLuint64 ns = 0;
        // Asking for the result waits until the GPU has it, so this is done once after the last
        // node. 2500000 ns becomes 2.5 ms. Nodes served from the cache have no query and keep
        // their earlier time.
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &ns);
        graph.nodes[idx].lastExecMs = static_cast<float>(static_cast<double>(ns) / 1000000.0);
        glDeleteQueries(1, &query);
    }
    run.queries.clear();

    // ---- Final upload ----
    auto data = run.runData.find(target);
    if (data == run.runData.end() || !data->second) {
        pool_.zeroFill(heightTexture_);
    } else if (isMaskKind(targetNode) && maskTexture_ != 0) {
        uploadVecToTex(*data->second, maskTexture_, width_, height_);
        // Heights to show beneath the mask, in order: the zeros kept for an unregistered source,
        // the source's bundle, then heights_. With none of them the height texture is cleared, so
        // it does not keep the heights of an earlier target.
        const std::vector<float>* heights = nullptr;
        if (const std::optional<int> hs = run.heightSource[target]) {
            auto rec = run.records.find(*hs);
            if (rec != run.records.end() && rec->second.main && !rec->second.main->empty())
                heights = rec->second.main.get();
            else if (graph.nodes[*hs].streamOutputs.heights && !graph.nodes[*hs].streamOutputs.heights->empty())
                heights = graph.nodes[*hs].streamOutputs.heights.get();
        }
        if (!heights && !heights_.empty()) heights = &heights_;
        if (heights)
            uploadVecToTex(*heights, heightTexture_, width_, height_);
        else
            pool_.zeroFill(heightTexture_);
    } else {
        uploadVecToTex(*data->second, heightTexture_, width_, height_);
    }

    // Remembered so that a later fast path can tell whether its target differs from what the
    // textures now hold.
    lastFinalHash_ = targetKey;
    notePoolPeak("<final>");

    // The executed count is the size of the closure, cache hits included. Shifting by 20 turns
    // bytes into whole megabytes, so 268435456 prints as 256.
    logInfo("executeDagPartial complete: target=" + targetNode.name + " nodes_executed=" + std::to_string(total) +
            " pool_peak=" + std::to_string(lastRun_.poolPeakBytes >> 20) + "MB (total=" +
            std::to_string(pool_.totalBytes >> 20) + "MB idle=" + std::to_string(pool_.idle.size()) + "/" +
            std::to_string(pool_.all.size()) + ") node_caches=" + std::to_string(graph.cachedNodeCount()) + "/" +
            std::to_string(graph.nodes.size()) + " (" + std::to_string(graph.cacheBytes() >> 20) + "MB)");
    outputChanged_ = true;
    // Blocks until the GPU has finished the uploads above, so the textures are complete when the
    // call returns.
    glFinish();
    return true;
}

}  // namespace orvane
