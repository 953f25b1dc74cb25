#pragma once
// The node-editor layer drawn with Dear ImGui. Between begin() and end()
// everything ImGui draws into the canvas is laid out in canvas units and
// mapped to the screen at end(); ImGui also sees the mouse in canvas units
// there, so widgets inside nodes work at any zoom.
#include <memory>

#include "ui/canvas/editor_layer.h"

namespace orvane::canvas {

// Creates an editor context; nothing is read from or written to a file.
std::unique_ptr<EditorLayer> createEditor(const Config& config = Config{});

}  // namespace orvane::canvas
