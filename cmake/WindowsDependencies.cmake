# Dependencies of the Windows cross build. Nothing is taken from the host's
# system include or library folders: GLFW, Dear ImGui, lodepng and GoogleTest
# are compiled here from their sources (unpacked by scripts/install-deps.sh),
# and the header-only libraries are copied into the build tree on their own.
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)

set(ORVANE_DEPS_SRC ${CMAKE_SOURCE_DIR}/build/deps-src CACHE PATH
    "Folder holding the unpacked Debian sources of GLFW, Dear ImGui and lodepng")
set(ORVANE_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources (libgtest-dev)")
set(ORVANE_HEADER_SRC /usr/include CACHE PATH
    "Where the header-only libraries are copied from (only their own folders are)")

function(orvane_require_dir var dir)
    if(NOT EXISTS ${dir})
        message(FATAL_ERROR "${dir} is missing: run scripts/install-deps.sh")
    endif()
    set(${var} ${dir} PARENT_SCOPE)
endfunction()
orvane_require_dir(GLFW_SRC ${ORVANE_DEPS_SRC}/glfw3-3.3.8)
orvane_require_dir(IMGUI_SRC ${ORVANE_DEPS_SRC}/imgui-1.86+ds)
orvane_require_dir(LODEPNG_SRC ${ORVANE_DEPS_SRC}/lodepng-0.0~git20220618.b4ed2cd)

# --- header-only libraries, staged ---------------------------------------
set(ORVANE_STAGED_INCLUDE ${CMAKE_BINARY_DIR}/staged-include)
foreach(dir nlohmann glm)
    orvane_require_dir(_d ${ORVANE_HEADER_SRC}/${dir})
    file(COPY ${ORVANE_HEADER_SRC}/${dir} DESTINATION ${ORVANE_STAGED_INCLUDE})
endforeach()
orvane_require_dir(_d ${ORVANE_HEADER_SRC}/stb)
file(COPY ${ORVANE_HEADER_SRC}/stb/stb_image.h DESTINATION ${ORVANE_STAGED_INCLUDE}/stb)

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${ORVANE_STAGED_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
add_library(glm INTERFACE)
target_include_directories(glm SYSTEM INTERFACE ${ORVANE_STAGED_INCLUDE})
# Same configuration as the Debian package's glm.
add_library(glm::glm ALIAS glm)

# stb_image: the header plus one translation unit with its implementation
# (on Linux the libstb package holds that).
set(STB_IMPL ${CMAKE_BINARY_DIR}/generated/stb_image_impl.c)
file(WRITE ${STB_IMPL}.in "#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n")
configure_file(${STB_IMPL}.in ${STB_IMPL} COPYONLY)
add_library(stb STATIC ${STB_IMPL})
target_include_directories(stb SYSTEM PUBLIC ${ORVANE_STAGED_INCLUDE}/stb)

# --- GLFW 3.3.8 (Win32 backend, WGL contexts) -------------------------------
set(GLFW_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GLFW_BUILD_DOCS OFF CACHE BOOL "" FORCE)
set(GLFW_INSTALL OFF CACHE BOOL "" FORCE)
add_subdirectory(${GLFW_SRC} ${CMAKE_BINARY_DIR}/deps/glfw EXCLUDE_FROM_ALL)
# The Linux build names the pkg-config target; give the Windows one that name.
add_library(PkgConfig::GLFW INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::GLFW PROPERTIES INTERFACE_LINK_LIBRARIES glfw)

# --- Dear ImGui 1.86 with its GLFW and OpenGL 3 backends --------------------
add_library(imgui STATIC
    ${IMGUI_SRC}/imgui.cpp ${IMGUI_SRC}/imgui_draw.cpp ${IMGUI_SRC}/imgui_tables.cpp
    ${IMGUI_SRC}/imgui_widgets.cpp ${IMGUI_SRC}/imgui_demo.cpp
    ${IMGUI_SRC}/backends/imgui_impl_glfw.cpp ${IMGUI_SRC}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_SRC} ${IMGUI_SRC}/backends)
# imm32: the default IME hooks of imgui.cpp on Windows.
target_link_libraries(imgui PUBLIC glfw OpenGL::GL imm32)

# --- lodepng ----------------------------------------------------------------
add_library(lodepng STATIC ${LODEPNG_SRC}/lodepng.cpp)
target_include_directories(lodepng SYSTEM PUBLIC ${LODEPNG_SRC})

# --- GoogleTest (gtest and gmock; it creates GTest::gtest and GTest::gmock) ---
if(ORVANE_BUILD_TESTS OR ORVANE_BUILD_BENCH)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${ORVANE_GTEST_SRC} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)
endif()
if(ORVANE_BUILD_BENCH)
    message(FATAL_ERROR "The benchmarks are not part of the Windows build")
endif()

# Tests and tools run under Wine with a prefix of this build's own.
set(ORVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${ORVANE_WINE_PREFIX})
