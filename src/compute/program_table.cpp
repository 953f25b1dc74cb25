/*
 * Turns GLSL text into linked GL programs and records them by name in a table that the caller
 * owns. Each builder compiles its stages first and passes them to linkProgram, which takes them
 * over and stores the program only if the link succeeds. Failures throw with the driver's log,
 * after the GL objects involved have been deleted. The calls need a current GL context.
 */
#include "compute/program_table.h"

#include <glad/gl.h>

#include <stdexcept>
#include <vector>

namespace orvane {

namespace {

// The info log up to its first NUL; empty when the driver gives none.
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    // The extra zero byte guarantees a terminator for the string built below, even if the driver
    // writes none.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, buffer.data());
    else
        glGetShaderInfoLog(object, length, nullptr, buffer.data());
    return std::string(buffer.data());
}

// Takes ownership of the stages and deletes them whether or not the link succeeds, so callers must
// not delete them again.
GLuint linkProgram(ProgramTable& table, const std::string& name, const std::vector<GLuint>& stages) {
    GLuint program = glCreateProgram();
    for (GLuint s : stages) glAttachShader(program, s);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // The program keeps its stages alive while it exists; the ids can go.
    for (GLuint s : stages) glDeleteShader(s);
    if (ok != GL_TRUE) {
        std::string log = infoLog(program, true);
        glDeleteProgram(program);
        throw std::runtime_error("Program link failed (" + name + "): " + log);
    }
    // Reached only after a good link, so a failed rebuild leaves the table's earlier entry in
    // place.
    table[name] = program;
    return program;
}

}  // namespace

unsigned int compileShaderStage(unsigned int stageType, const std::string& source, const std::string& label) {
    GLuint shader = glCreateShader(stageType);
    const char* text = source.c_str();
    // A null length array makes GL read the text up to its NUL.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    std::string log = infoLog(shader, false);
    glDeleteShader(shader);
    throw std::runtime_error("Shader compilation failed (" + label + "): " + log);
}

unsigned int compileComputeProgram(ProgramTable& table, const std::string& name, const std::string& source) {
    GLuint cs = compileShaderStage(GL_COMPUTE_SHADER, source, name);
    return linkProgram(table, name, {cs});
}

unsigned int buildRenderProgram(ProgramTable& table, const std::string& name, const std::string& vertexSource,
                                const std::string& fragmentSource) {
    GLuint vs = compileShaderStage(GL_VERTEX_SHADER, vertexSource, name + ".vert");
    GLuint fs = 0;
    try {
        fs = compileShaderStage(GL_FRAGMENT_SHADER, fragmentSource, name + ".frag");
    } catch (...) {
        // linkProgram has not taken the vertex stage over yet, so it must be deleted here when the
        // fragment stage fails.
        glDeleteShader(vs);
        throw;
    }
    return linkProgram(table, name, {vs, fs});
}

// Ids copied out of the table, such as members that store a builder's result, are invalid after
// this.
void deleteAllPrograms(ProgramTable& table) {
    for (auto& entry : table) glDeleteProgram(entry.second);
    table.clear();
}

}  // namespace orvane
