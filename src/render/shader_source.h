#pragma once
// GLSL text of an embedded renderer shader ("render/<name>") with every
// `#include "x"` line replaced by the embedded text of "render/x".
#include <string>

namespace orvane {

// Throws std::runtime_error when a piece is missing.
std::string renderShaderSource(const std::string& name);

}  // namespace orvane
