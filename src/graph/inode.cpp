/*
 * Supplies the default cache key of a node and the default behaviour of the node base class. The
 * key is one running FNV-1a hash threaded through the type id, the three parameter maps and the
 * input keys, so the feeding order is part of its value. The virtual defaults let a node type
 * override only what it needs.
 */
#include "graph/inode.h"

#include <algorithm>
#include <cstring>

namespace orvane {

// Shifting picks the bytes by value, so the result does not depend on the machine's byte order:
// 0x0102 feeds 02, then 01, then six zero bytes.
uint64_t fnv1aU64(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= static_cast<unsigned char>(value >> (8 * i));
        hash *= kFnvPrime;
    }
    return hash;
}

// Works on the bit pattern, so 0.0 and -0.0 give different hashes although they compare equal.
uint64_t fnv1aFloat(uint64_t hash, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        hash ^= static_cast<unsigned char>(bits >> (8 * i));
        hash *= kFnvPrime;
    }
    return hash;
}

namespace {

// Keys in byte-wise ascending order (char_traits<char> compares as unsigned
// char), so the key never depends on the maps' internal order.
template <typename Map>
std::vector<const typename Map::value_type*> sortedEntries(const Map& map) {
    // Holds pointers into the map instead of copies; the map must outlive the list and stay
    // unchanged while it is in use.
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& e : map) entries.push_back(&e);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

uint64_t feedText(uint64_t hash, const std::string& text) { return fnv1a(hash, text.data(), text.size()); }

}  // namespace

uint64_t defaultNodeHash(int typeId, const ParamMap& params, const StringParamMap& stringParams,
                         const CurveMap& curveParams, const InputHashMap& inputHashes) {
    uint64_t h = kFnvOffsetBasis;
    h = fnv1aU64(h, static_cast<uint64_t>(static_cast<int64_t>(typeId)));
    for (const auto* e : sortedEntries(params)) {
        h = feedText(h, e->first);
        h = fnv1aFloat(h, e->second);
    }
    for (const auto* e : sortedEntries(stringParams)) {
        h = feedText(h, e->first);
        h = feedText(h, e->second);
    }
    for (const auto* e : sortedEntries(curveParams)) {
        h = feedText(h, e->first);
        // Points are fed in stored order, so the same points in another order give another key.
        for (const CurvePoint& p : e->second) {
            h = fnv1aFloat(h, p.x);
            h = fnv1aFloat(h, p.y);
        }
    }
    // These values are the keys of the upstream nodes, which is how a change far up the graph
    // reaches this key.
    for (const auto* e : sortedEntries(inputHashes)) {
        h = feedText(h, e->first);
        h = fnv1aU64(h, e->second);
    }
    return h;
}

INode::~INode() = default;

void INode::initGpu(ComputeContext&) {}

// Takes the texture id from compute's return value, not from outputTex, because a node may return
// a different texture.
NodeResult INode::execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    NodeResult result;
    result.texture = compute(ctx, inputs, outputTex);
    return result;
}

// Leaves the point stream hash unused; a type whose result depends on the point stream has to
// override this.
uint64_t INode::hash(const ParamMap& params, const StringParamMap& stringParams, const CurveMap& curveParams,
                     const InputHashMap& inputHashes, uint64_t) const {
    return defaultNodeHash(typeId(), params, stringParams, curveParams, inputHashes);
}

std::vector<std::string> INode::hiddenParams(const ParamMap&) const { return {}; }

void INode::extraOutputs(const NodeInputs&, TextureOutputs&) const {}

void INode::extraByteOutputs(const NodeInputs&, TextureOutputs&) const {}

bool INode::showInAddMenu() const { return true; }

bool INode::isDeletable() const { return true; }

}  // namespace orvane
