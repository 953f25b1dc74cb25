#pragma once
// The abstract base of every node type. One object per type lives in the
// NodeRegistry; it is a type object, not an instance: all instance data
// (parameters, inputs, state slots) is passed in. A node object holds only
// GPU handles of its own (program ids, uniform locations).
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/fnv1a.h"
#include "graph/node_catalogue.h"
#include "graph/node_records.h"

namespace orvane {

// Feeds a 64-bit value, least significant byte first.
uint64_t fnv1aU64(uint64_t hash, uint64_t value);
// Feeds a float's 32-bit pattern, least significant byte first.
uint64_t fnv1aFloat(uint64_t hash, float value);

// Main-output texture names filled by extraOutputs / extraByteOutputs.
using TextureOutputs = std::unordered_map<std::string, unsigned>;

class INode {
public:
    virtual ~INode();
    virtual std::string displayName() const = 0;
    virtual int typeId() const = 0;
    virtual int category() const = 0;
    // Inputs and outputs in declaration order.
    virtual std::vector<PinDesc> pins() const = 0;
    // Panel order.
    virtual std::vector<ParamDesc> paramDescs() const = 0;
    virtual ParamMap defaultParams() const = 0;
    // Compiles programs and looks up uniforms; once per executor initialisation.
    virtual void initGpu(ComputeContext& ctx);
    // Writes the main output into outputTex (a pool texture) or another
    // world-size texture and returns the id holding the result.
    virtual unsigned compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) = 0;
    // Default: compute() wrapped in a NodeResult with an empty bundle.
    virtual NodeResult execute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex);
    // Cache key. Default: FNV-1a over the type id (8 bytes, sign-extended),
    // then params, string params, curves and input hashes, each map in
    // byte-wise sorted key order, keys and values back to back with no
    // separators. pointStreamHash is not part of the default.
    virtual uint64_t hash(const ParamMap& params, const StringParamMap& stringParams, const CurveMap& curveParams,
                          const InputHashMap& inputHashes, uint64_t pointStreamHash) const;
    // PinHeight or PinMask: the kind of the main output.
    virtual int outputType() const = 0;
    // Keys the properties panel leaves out for these values. Default none.
    virtual std::vector<std::string> hiddenParams(const ParamMap& params) const;
    // Named secondary float outputs (name -> texture). Default none.
    virtual void extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const;
    // Named secondary byte outputs (name -> texture). Default none.
    virtual void extraByteOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const;
    // Offered in the palette and the create-from-pin popup. Default true.
    virtual bool showInAddMenu() const;
    // The user may delete instances. Default true.
    virtual bool isDeletable() const;
};

// The default cache key of INode::hash for a given type id, usable by
// overrides that extend it.
uint64_t defaultNodeHash(int typeId, const ParamMap& params, const StringParamMap& stringParams,
                         const CurveMap& curveParams, const InputHashMap& inputHashes);

}  // namespace orvane
