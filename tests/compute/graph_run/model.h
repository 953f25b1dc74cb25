/*
 * Evaluates a node graph by recursion from the requested node back through its links: value() asks
 * input() for each input pin, and input() asks value() of the node at the link's other end. Height
 * lookups for masks walk the same links until they reach a node with heights of its own, or fall
 * back to the world grid. Values and keys are memoised by node id and never dropped, so an edited
 * graph needs a new model. The recursion ends only on an acyclic graph.
 */
#pragma once
// A cache-free CPU model of a graph evaluation over the test types: it reads
// only the graph's structure and parameters (never a cache field) and
// derives every value, cache key and height source from scratch.
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "graph/node_graph.h"
#include "test_types.h"

namespace orvane::test {

class GraphModel {
public:
    GraphModel(const NodeGraph& g, int w, int h, Grid world) : g_(g), w_(w), h_(h), world_(std::move(world)) {}

    const GraphNode& node(uint64_t id) const { return *g_.findNode(id); }

    // The first link into the node's pin, in link order.
    const GraphLink* linkInto(const GraphNode& n, const std::string& pin) const {
        for (const GraphLink& l : g_.links)
            if (l.dstNode == n.id && l.dstPin == pin) return &l;
        return nullptr;
    }

    // An unlinked pin gives nullopt, which is not the same as zeros: a Mod without "In" writes
    // nothing, while one fed zeros yields P.
    std::optional<Grid> input(const GraphNode& n, const std::string& pin) {
        const GraphLink* l = linkInto(n, pin);
        if (!l || !g_.findNode(l->srcNode)) return std::nullopt;
        const GraphNode& src = node(l->srcNode);
        // Stamp's second output is not its value(), so the source pin has to be checked before
        // recursing.
        if (src.typeId == TStamp && l->srcPin == "Mask") return extraMask(src.id);
        return value(src.id);
    }

    Grid value(uint64_t id) {
        if (auto it = values_.find(id); it != values_.end()) return it->second;
        const GraphNode& n = node(id);
        const TypeDef* def = findDef(n.typeId);
        Grid out(cells(), 0.0f);
        if (def) {
            GridInputs in;
            for (const GraphPin& p : n.inputs)
                if (auto v = input(n, p.name)) in[p.name] = *v;
            // An unregistered type, or a function returning nullopt, leaves the zeros in place.
            if (auto r = def->fn(n.params, in, w_, h_)) out = *r;
            if (n.category == CategoryModifiers && in.count("In") && in.count("Mask")) {
                const Grid& a = in["In"];
                const Grid& k = in["Mask"];
                // Each cell's unblended result is read before it is overwritten. With In 8, result
                // 28 and mask 0.25 this gives 8 * 0.75 + 28 * 0.25 = 13.
                for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] * (1.0f - k[i]) + out[i] * k[i];
            }
        }
        return values_[id] = out;
    }

    Grid extraMask(uint64_t id) {
        const float P = param(node(id).params, "P");
        return makeGrid(w_, h_, [&](int i) { return static_cast<float>((i + static_cast<int>(P)) % 2); });
    }

    bool maskKind(const GraphNode& n) const {
        const TypeDef* def = findDef(n.typeId);
        if (def && def->outputType == PinMask) return true;
        if (n.category == CategoryExport) return true;
        if (n.category == CategoryMerge)
            for (const GraphPin& p : n.outputs)
                if (p.dataType == PinMask) return true;
        return false;
    }

    // The order matters: the node's own height output, then the first link into a height pin, then
    // the first link of any kind. nullopt means either no links or not a mask target at all, so
    // callers must tell these apart.
    std::optional<uint64_t> heightSource(const GraphNode& n) const {
        bool maskOut = false, heightOut = false;
        for (const GraphPin& p : n.outputs) (p.dataType == PinMask ? maskOut : heightOut) = true;
        if (n.category != CategoryMask && n.category != CategoryExport && !maskOut) return std::nullopt;
        if (heightOut) return n.id;
        for (const GraphLink& l : g_.links) {
            if (l.dstNode != n.id) continue;
            for (const GraphPin& p : n.inputs)
                if (p.id == l.endPin && p.dataType == PinHeight) return l.srcNode;
        }
        for (const GraphLink& l : g_.links)
            if (l.dstNode == n.id) return l.srcNode;
        return std::nullopt;
    }

    // What the node's bundle holds as heights after it was evaluated.
    Grid bundleHeights(uint64_t id) {
        const GraphNode& n = node(id);
        if (!maskKind(n)) return value(id);
        auto hs = heightSource(n);
        if (hs && *hs == id) return value(id);
        // The source may itself be a mask: Invert leads to MaskN, which leads on to Src.
        if (hs) return bundleHeights(*hs);
        return world_;
    }

    // The heights the final upload of a mask target puts into the height texture.
    Grid maskTargetHeights(uint64_t id) {
        auto hs = heightSource(node(id));
        return hs ? bundleHeights(*hs) : world_;
    }

    // A structural key: changes exactly when a node's result may change.
    std::string key(uint64_t id) {
        if (auto it = keys_.find(id); it != keys_.end()) return it->second;
        const GraphNode& n = node(id);
        std::ostringstream s;
        s << n.typeId << "{";
        // Copying into a std::map sorts the names, so the container's iteration order cannot alter
        // the key. Mod (P 4) over Const (P 8) gives 9102{P=4;In<-Out:9107{P=8;};}.
        for (const auto& [k, v] : std::map<std::string, float>(n.params.begin(), n.params.end())) s << k << "=" << v << ";";
        for (const GraphPin& p : n.inputs)
            if (const GraphLink* l = linkInto(n, p.name))
                s << p.name << "<-" << l->srcPin << ":" << key(l->srcNode) << ";";
        s << "}";
        return keys_[id] = s.str();
    }

    std::set<uint64_t> upstream(uint64_t target) const {
        std::set<uint64_t> seen{target};
        std::deque<uint64_t> q{target};
        while (!q.empty()) {
            const uint64_t id = q.front();
            q.pop_front();
            for (const GraphLink& l : g_.links)
                if (l.dstNode == id && seen.insert(l.srcNode).second) q.push_back(l.srcNode);
        }
        return seen;
    }

    std::set<uint64_t> downstream(uint64_t root) const {
        std::set<uint64_t> seen{root};
        std::deque<uint64_t> q{root};
        while (!q.empty()) {
            const uint64_t id = q.front();
            q.pop_front();
            for (const GraphLink& l : g_.links)
                if (l.srcNode == id && seen.insert(l.dstNode).second) q.push_back(l.dstNode);
        }
        return seen;
    }

private:
    size_t cells() const { return static_cast<size_t>(w_) * h_; }
    // Held by reference, so the graph must outlive the model.
    const NodeGraph& g_;
    int w_, h_;
    Grid world_;
    std::map<uint64_t, Grid> values_;
    std::map<uint64_t, std::string> keys_;
};

}  // namespace orvane::test
