/*
 * Stamps an image onto a height texture with one compute program and writes a mask next to it. The
 * textures that outlive a call sit in a per-instance record in the caller's state slot: compute
 * creates and fills it, extraOutputs reads the mask from it, and its destructor gives both
 * textures up. Within compute the order matters: the baseline heights go into the output first,
 * the mask is zeroed, the image is uploaded if it changed, and only then does the program run on
 * top. initGpu has to come before that, as it supplies the program and its uniform locations.
 */
#include "nodes/heightmap_node.h"

#include <glad/gl.h>

#include <algorithm>
#include <memory>

#include "compute/program_table.h"
#include "compute/texture_pool.h"
#include "nodes/heightmap_data.h"
#include "nodes/node_common.h"

namespace orvane {
namespace {

ParamDesc desc(const char* key, int kind, float def, float lo, float hi, float step, const char* group) {
    return makeParam(key, key, kind, def, lo, hi, step, group);
}

// The slot is untyped, so the cast holds only because compute stores a HeightmapNodeState there.
// The result is null for a missing or still empty slot, and the slot keeps ownership.
HeightmapNodeState* stateOf(const std::shared_ptr<void>* slot) {
    return slot && *slot ? static_cast<HeightmapNodeState*>(slot->get()) : nullptr;
}

// An image whose pixel count disagrees with its size would be read past its end.
bool usableImage(const HeightmapData* image) {
    return image && image->width > 0 && image->height > 0 &&
           image->pixels.size() >= static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

}  // namespace

// The two textures have different owners: the mask is on loan from the pool and goes back to it,
// while the image texture belongs to the record and is deleted. The pool therefore has to outlive
// every record that holds a mask.
HeightmapNodeState::~HeightmapNodeState() {
    if (maskTex != 0 && pool) pool->release(maskTex);
    maskTex = 0;
    deleteTexture(pngTex);
}

HeightmapNode::~HeightmapNode() = default;

std::vector<PinDesc> HeightmapNode::pins() const {
    return {{PinInput, PinHeight, "In"}, {PinOutput, PinHeight, "Out"}, {PinOutput, PinMask, "Mask"}};
}

std::vector<ParamDesc> HeightmapNode::paramDescs() const {
    ParamDesc file = desc("File", ParamFile, 0, 0, 0, 0, "");
    file.fileFilter = "png";
    ParamDesc type = desc("Type", ParamChoice, 0, 0, 0, 0, "");
    type.options = {"Add", "Max", "Min"};
    return {file,
            type,
            desc("Min", ParamFloat, 0, -5000, 5000, 1, "Height Range"),
            desc("Max", ParamFloat, 100, -5000, 5000, 1, "Height Range"),
            desc("Size X", ParamInt, 1024, 1, 16384, 1, "Size"),
            desc("Size Y", ParamInt, 1024, 1, 16384, 1, "Size"),
            desc("X", ParamFloat, 0, -16384, 16384, 1, "Position"),
            desc("Y", ParamFloat, 0, -16384, 16384, 1, "Position"),
            desc("Height", ParamFloat, 0, -5000, 5000, 1, "Position"),
            desc("Angle", ParamFloat, 0, 0, 360, 1, "Position")};
}

// "File" has no entry because it is a string; compute reads it from the string parameters.
ParamMap HeightmapNode::defaultParams() const {
    return {{"Type", 0},   {"Min", 0}, {"Max", 100},   {"Size X", 1024}, {"Size Y", 1024},
            {"X", 0},      {"Y", 0},   {"Height", 0},  {"Angle", 0}};
}

void HeightmapNode::initGpu(ComputeContext& ctx) {
    program_ = compileComputeProgram(*ctx.programs, "heightmap", nodeShaderSource("heightmap_stamp.comp"));
    auto at = [this](const char* name) { return glGetUniformLocation(program_, name); };
    loc_.posX = at("u_posX");
    loc_.posY = at("u_posY");
    loc_.posHeight = at("u_posHeight");
    loc_.angle = at("u_angle");
    loc_.sizeX = at("u_sizeX");
    loc_.sizeY = at("u_sizeY");
    loc_.heightMin = at("u_heightMin");
    loc_.heightMax = at("u_heightMax");
    loc_.pngW = at("u_pngW");
    loc_.pngH = at("u_pngH");
    loc_.type = at("u_type");
    loc_.heightmapTex = at("u_heightmapTex");
    loc_.hasHeightmap = at("u_hasHeightmap");
}

// Nothing is offered before the first compute has acquired the mask. The id is only lent, as the
// record releases it later.
void HeightmapNode::extraOutputs(const NodeInputs& inputs, TextureOutputs& outputs) const {
    const HeightmapNodeState* s = stateOf(inputs.stateSlot);
    if (s && s->maskTex != 0) outputs["Mask"] = s->maskTex;
}

unsigned HeightmapNode::compute(ComputeContext& ctx, const NodeInputs& inputs, unsigned outputTex) {
    const int W = ctx.width, H = ctx.height;
    if (inputs.stateSlot && !*inputs.stateSlot) {
        // The shared_ptr<void> remembers the concrete type it was made from, so dropping the slot
        // still runs the record's destructor. The pool is stored because that destructor has no
        // context to take it from.
        auto fresh = std::make_shared<HeightmapNodeState>();
        fresh->pool = ctx.pool;
        *inputs.stateSlot = fresh;
    }
    HeightmapNodeState* state = stateOf(inputs.stateSlot);

    // The program reads and writes outputTex in place, so it needs defined heights beforehand: a
    // copy of the input, or zeros when nothing is connected.
    auto in = inputs.inputTextures.find("In");
    if (in != inputs.inputTextures.end() && in->second != 0) {
        glCopyImageSubData(in->second, GL_TEXTURE_2D, 0, 0, 0, 0, outputTex, GL_TEXTURE_2D, 0, 0, 0, 0, W, H, 1);
    } else {
        const float zero = 0.0f;
        clearTexture(outputTex, 0, GL_RED, GL_FLOAT, &zero);
    }
    if (state) {
        // The mask texture is reused from one compute to the next, so it is cleared each time;
        // otherwise marks from an earlier stamp position could remain.
        if (state->maskTex == 0) state->maskTex = ctx.pool->acquire();
        ctx.pool->zeroFill(state->maskTex);
    }
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    // Without a record there is neither a mask to write nor an image kept:
    // the baseline is the result.
    if (!state) return outputTex;

    std::string path;
    if (inputs.stringParams) {
        auto it = inputs.stringParams->find("File");
        if (it != inputs.stringParams->end()) path = it->second;
    }
    const HeightmapData* image = inputs.heightmapData;
    if (usableImage(image)) {
        // The upload depends on size and path. Going from one 512 x 512 file to another overwrites
        // the texture in place, a 1024 x 1024 file replaces it, and the same path at the same size
        // uploads nothing.
        const bool sameSize = state->pngWidth == image->width && state->pngHeight == image->height;
        // The creation branch below runs only when the handle reads 0, so it depends on the delete
        // resetting it.
        if (state->pngTex != 0 && !sameSize) deleteTexture(state->pngTex);
        if (state->pngTex == 0) {
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // Unpack alignment is global GL state that other code may have changed. Rows of floats
            // are always a multiple of 4 bytes, so 4 means no padding between them.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, image->width, image->height, 0, GL_RED, GL_FLOAT,
                         image->pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            state->pngTex = tex;
            state->pngWidth = image->width;
            state->pngHeight = image->height;
            state->path = path;
        } else if (path != state->path) {
            glBindTexture(GL_TEXTURE_2D, state->pngTex);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RED, GL_FLOAT,
                            image->pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            state->path = path;
        }
    }

    const ParamMap* params = inputs.params;
    // The numbers follow the option order of paramDescs: 0 adds, 1 takes the maximum, 2 the
    // minimum.
    const int type = clampToInt(getFloatParam(params, "Type", 0.0f), 0, 2, 0);
    const float sizeX = getFloatParam(params, "Size X", 1024.0f);
    const float sizeY = getFloatParam(params, "Size Y", 1024.0f);

    glUseProgram(program_);
    glBindImageTexture(2, outputTex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
    glBindImageTexture(4, state->maskTex, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    const bool has = state->pngTex != 0;
    if (has) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, state->pngTex);
    }
    // A location of -1 means the linked program has no active uniform of that name, for instance
    // because the shader does not use it.
    auto set1i = [](int loc, int v) {
        if (loc != -1) glUniform1i(loc, v);
    };
    auto set1f = [](int loc, float v) {
        if (loc != -1) glUniform1f(loc, v);
    };
    set1i(loc_.heightmapTex, 0);
    set1i(loc_.hasHeightmap, has ? 1 : 0);
    // Without an image the size is passed as 1 x 1 rather than 0 x 0, and u_hasHeightmap carries
    // the real answer.
    set1i(loc_.pngW, has ? state->pngWidth : 1);
    set1i(loc_.pngH, has ? state->pngHeight : 1);
    // Zero and negative sizes become 1. The argument order matters for NaN: the comparison 1 < NaN
    // is false, so std::max returns its first argument, 1.
    set1f(loc_.sizeX, std::max(1.0f, sizeX));
    set1f(loc_.sizeY, std::max(1.0f, sizeY));
    set1f(loc_.posX, getFloatParam(params, "X", 0.0f));
    set1f(loc_.posY, getFloatParam(params, "Y", 0.0f));
    set1f(loc_.posHeight, getFloatParam(params, "Height", 0.0f));
    set1f(loc_.angle, getFloatParam(params, "Angle", 0.0f));
    set1f(loc_.heightMin, getFloatParam(params, "Min", 0.0f));
    set1f(loc_.heightMax, getFloatParam(params, "Max", 100.0f));
    set1i(loc_.type, type);
    dispatchComputeGrid(W, H);
    glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (has) glBindTexture(GL_TEXTURE_2D, 0);
    return outputTex;
}

}  // namespace orvane
