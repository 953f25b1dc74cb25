#pragma once
// GLSL sources compiled into the binary (generated at build time from
// src/<subsystem>/shaders/). Names are "<subsystem>/<path below shaders/>".
#include <string_view>
#include <vector>

namespace orvane::shaders {

// The source text, or nullptr when no source has that name.
const char* find(std::string_view name);

// Every embedded name, sorted.
std::vector<std::string_view> names();

}  // namespace orvane::shaders
