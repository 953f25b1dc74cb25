#pragma once
// GL programs built from GLSL text held in the binary, stored by name. A
// table holds at most one id per name (the one stored last). The builders
// throw std::runtime_error on failure and never return 0.
#include <string>
#include <unordered_map>

namespace orvane {

using ProgramTable = std::unordered_map<std::string, unsigned int>;

// Compiles one stage; throws "Shader compilation failed (<label>): <log>".
unsigned int compileShaderStage(unsigned int stageType, const std::string& source, const std::string& label);
// Compiles and links a compute program and stores it under name (an older
// program of that name is not deleted). Throws the compile error above or
// "Program link failed (<name>): <log>".
unsigned int compileComputeProgram(ProgramTable& table, const std::string& name, const std::string& source);
// The same for a vertex + fragment program; the stages are labelled
// name + ".vert" and name + ".frag" in error texts.
unsigned int buildRenderProgram(ProgramTable& table, const std::string& name, const std::string& vertexSource,
                                const std::string& fragmentSource);
// Deletes every program of the table and empties it.
void deleteAllPrograms(ProgramTable& table);

}  // namespace orvane
