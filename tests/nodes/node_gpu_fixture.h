#pragma once
// A GL test with a real Executor: the node types are installed and the
// executor initialised for a small world, so the registered node objects
// have compiled their programs and the compute context holds the utility
// programs. Nodes are run by calling compute / execute directly.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "compute/executor.h"
#include "compute/texture_pool.h"
#include "graph/node_records.h"
#include "graph/node_registry.h"
#include "nodes/node_types.h"
#include "support/gl_context.h"

namespace orvane::test {

struct Seed {
    float x, y, height, slope;
};

inline std::vector<uint8_t> seedBytes(const std::vector<Seed>& seeds) {
    std::vector<uint8_t> bytes(seeds.size() * sizeof(Seed));
    if (!seeds.empty()) std::memcpy(bytes.data(), seeds.data(), bytes.size());
    return bytes;
}

class NodeGpuTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        static bool detected = false;
        if (!detected) {
            detectClearTextureSupport();
            detected = true;
        }
        installNodeTypes();
    }
    void TearDown() override {
        exec_.reset();
        GlTest::TearDown();
    }

    void initWorld(int width, int height) {
        exec_ = std::make_unique<Executor>();
        ASSERT_TRUE(exec_->initialize(width, height));
        ctx_ = exec_->context();
        ASSERT_NE(ctx_, nullptr);
    }

    INode* node(int typeId) { return NodeRegistry::instance().find(typeId); }

    // A pool texture holding garbage, as the executor hands them over.
    unsigned dirtyOutput(float garbage = 1234.5f) {
        unsigned tex = exec_->pool().acquire();
        clearTexture(tex, 0, GL_RED, GL_FLOAT, &garbage);
        return tex;
    }

    NodeInputs inputsFor(const ParamMap& params) {
        NodeInputs in;
        in.params = &params;
        in.stringParams = &strings_;
        in.curveParams = &curves_;
        in.width = ctx_->width;
        in.height = ctx_->height;
        return in;
    }

    // The point stream as the graph run hands it to a Mountain node.
    void setStream(const std::vector<Seed>& seeds, int seedCount = -1) {
        exec_->setPointStream(seedBytes(seeds), 1, seedCount < 0 ? static_cast<int>(seeds.size()) : seedCount);
        ctx_->pointBuffer = exec_->pointBuffer_;
        ctx_->seedCount = exec_->seedCount_;
    }

    std::unique_ptr<Executor> exec_;
    ComputeContext* ctx_ = nullptr;
    StringParamMap strings_;
    CurveMap curves_;
};

}  // namespace orvane::test
