# Every GLSL source under src/<subsystem>/shaders/ is embedded into the binary
# at build time; the program never reads a shader file at run time. A source is
# found by "<subsystem>/<path below shaders/>", e.g. "compute/blend.comp".
file(GLOB_RECURSE ORVANE_SHADER_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*/shaders/*.comp
    ${CMAKE_SOURCE_DIR}/src/*/shaders/*.vert
    ${CMAKE_SOURCE_DIR}/src/*/shaders/*.frag
    ${CMAKE_SOURCE_DIR}/src/*/shaders/*.glsl)
set(ORVANE_SHADER_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(ORVANE_SHADER_CPP ${ORVANE_SHADER_GEN_DIR}/embedded_shaders.cpp)
add_custom_command(
    OUTPUT ${ORVANE_SHADER_CPP}
    COMMAND ${CMAKE_COMMAND} -DSRC_ROOT=${CMAKE_SOURCE_DIR}/src -DOUT=${ORVANE_SHADER_CPP}
            "-DFILES=${ORVANE_SHADER_FILES}" -P ${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake
    DEPENDS ${ORVANE_SHADER_FILES} ${CMAKE_SOURCE_DIR}/cmake/EmbedShaders.cmake
    COMMENT "Embedding GLSL sources"
    VERBATIM)
add_library(orvane_shaders STATIC ${ORVANE_SHADER_CPP} ${CMAKE_SOURCE_DIR}/cmake/include/embedded_shaders.h)
target_include_directories(orvane_shaders PUBLIC ${CMAKE_SOURCE_DIR}/cmake/include)
