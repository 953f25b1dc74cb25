/*
 * Expands an embedded shader line by line, calling itself for an include line so that nested
 * includes are resolved in place.
 */
#include "render/shader_source.h"

#include "embedded_shaders.h"

#include <sstream>
#include <stdexcept>

namespace orvane {

std::string renderShaderSource(const std::string& name) {
    const char* text = shaders::find("render/" + name);
    if (!text) throw std::runtime_error("missing embedded shader render/" + name);
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        const std::string directive = "#include \"";
        // Only a directive at the very start of the line matches; an indented one is copied
        // through as text.
        if (line.rfind(directive, 0) == 0) {
            const size_t end = line.find('"', directive.size());
            if (end == std::string::npos) throw std::runtime_error("bad include in " + name);
            out += renderShaderSource(line.substr(directive.size(), end - directive.size()));
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

}  // namespace orvane
