// Building programs from source text: error texts, table entries, deletion.
#include <glad/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "compute/program_table.h"
#include "support/gl_context.h"

namespace orvane::test {
namespace {

const char* kCompute = R"(#version 430 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 0, r32f) uniform writeonly image2D outImg;
void main() { imageStore(outImg, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }
)";
const char* kVertex = R"(#version 430 core
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";
const char* kFragment = R"(#version 430 core
out vec4 colour;
void main() { colour = vec4(1.0); }
)";

// Runs f and returns the text of the runtime_error it throws. The fallback text matches none of
// the expected prefixes, so a build that wrongly succeeds fails the check. Exceptions of other
// types pass through and fail the test on their own.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no exception>";
}

class ProgramTableGl : public GlTest {};

TEST_F(ProgramTableGl, CompileFailuresNameTheStageAndLeaveTheTable) {
    ProgramTable table;
    struct Case {
        // The lambdas hold the table by reference and build nothing until errorOf calls them, so
        // the four attempts run one after another on the same table.
        std::function<void()> build;
        std::string prefix;
    };
    const Case cases[] = {
        {[&] { compileComputeProgram(table, "broken", "#version 430 core\nvoid main( {"); },
         "Shader compilation failed (broken): "},
        {[&] { buildRenderProgram(table, "sky", "#version 430 core\nvoid main() { nope; }", kFragment); },
         "Shader compilation failed (sky.vert): "},
        {[&] { buildRenderProgram(table, "sky", kVertex, "#version 430 core\nvoid main() { nope; }"); },
         "Shader compilation failed (sky.frag): "},
        // Compiles, but the fragment stage reads an output of the vertex
        // stage that it never writes with a matching type: a link error.
        {[&] {
             buildRenderProgram(table, "mismatch", "#version 430 core\nout vec3 v;\nvoid main() { v = vec3(1); gl_Position = vec4(0); }",
                                "#version 430 core\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }");
         },
         "Program link failed (mismatch): "},
    };
    for (const Case& c : cases) {
        std::string msg = errorOf(c.build);
        // rfind with start 0 can match only at the front, so a result of 0 means "begins with" and
        // npos means the prefix is absent or stands later in the text.
        EXPECT_EQ(msg.rfind(c.prefix, 0), 0u) << msg;
        EXPECT_GT(msg.size(), c.prefix.size()) << "the driver's log follows";
    }
    // Checked once after the four attempts: had one of them stored an entry before throwing, it
    // would still be here.
    EXPECT_TRUE(table.empty());
    gl_->clearMessages();  // the driver reports the deliberate errors
}

TEST_F(ProgramTableGl, SameNameTwiceKeepsTheSecondAndDeleteAllEmpties) {
    ProgramTable table;
    // Deleting from an empty table must be harmless.
    deleteAllPrograms(table);
    EXPECT_TRUE(table.empty());
    unsigned first = compileComputeProgram(table, "fill", kCompute);
    unsigned second = compileComputeProgram(table, "fill", kCompute);
    unsigned render = buildRenderProgram(table, "flat", kVertex, kFragment);
    EXPECT_NE(first, second);
    // Three builds under two names leave two entries, because the second "fill" takes the place of
    // the first.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("fill"), second);
    EXPECT_EQ(table.at("flat"), render);
    EXPECT_EQ(glIsProgram(first), GL_TRUE) << "the replaced program is not deleted by the builder";
    deleteAllPrograms(table);
    EXPECT_TRUE(table.empty());
    // GL only flags a program for deletion while it is current. The names vanish at once here
    // because this test never makes one of them current.
    EXPECT_EQ(glIsProgram(second), GL_FALSE);
    EXPECT_EQ(glIsProgram(render), GL_FALSE);
    // The table no longer knows this program, so the test has to free it itself.
    glDeleteProgram(first);
}

}  // namespace
}  // namespace orvane::test
