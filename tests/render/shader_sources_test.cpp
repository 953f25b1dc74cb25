// Every program the renderer builds finds both of its stages, includes
// resolved, among the embedded sources.
#include "render/renderer.h"
#include "render/shader_source.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

TEST(RendererShaderSources, EveryProgramHasBothStagesEmbedded) {
    for (const char* program : kRendererPrograms)
        for (const char* stage : {".vert", ".frag"}) {
            const std::string name = std::string(program) + stage;
            std::string text;
            ASSERT_NO_THROW(text = renderShaderSource(name)) << name;
            EXPECT_EQ(text.rfind("#version ", 0), 0u) << name;
            EXPECT_EQ(text.find("#include"), std::string::npos) << name;
        }
    EXPECT_THROW(renderShaderSource("no_such_program.vert"), std::runtime_error);
}

}  // namespace
}  // namespace orvane
