# Every dependency comes from a Debian package (scripts/install-deps.sh): on
# Linux the installed libraries; for the Windows cross build their sources
# (cmake/WindowsDependencies.cmake).
if(WIN32)
    include(WindowsDependencies)
else()
    find_package(PkgConfig REQUIRED)
    find_package(Threads REQUIRED)
    find_package(OpenGL REQUIRED)
    find_package(nlohmann_json 3.11 REQUIRED)
    find_package(glm REQUIRED)
    pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

    # Dear ImGui 1.86: Debian ships one static library that already holds the
    # GLFW and OpenGL 3 backends.
    find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
    add_library(imgui STATIC IMPORTED GLOBAL)
    set_target_properties(imgui PROPERTIES
        IMPORTED_LOCATION ${IMGUI_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES "/usr/include/imgui;/usr/include/imgui/backends")

    # stb_image and lodepng are header plus library packages.
    find_library(LODEPNG_LIBRARY NAMES lodepng REQUIRED)
    add_library(lodepng INTERFACE)
    target_link_libraries(lodepng INTERFACE ${LODEPNG_LIBRARY})
    find_library(STB_LIBRARY NAMES stb REQUIRED)
    add_library(stb INTERFACE)
    target_include_directories(stb INTERFACE /usr/include/stb)
    target_link_libraries(stb INTERFACE ${STB_LIBRARY})
    # ImGui's font baking uses stb_truetype and stb_rect_pack from libstb.
    target_link_libraries(imgui INTERFACE stb PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})

    # GoogleTest also serves the benchmarks' GL context helper.
    find_package(GTest REQUIRED)
    if(ORVANE_BUILD_BENCH)
        find_package(benchmark REQUIRED)
    endif()
endif()

# glad 2: the GL 4.3 core loader, generated into the build tree at configure
# time. --reproducible keeps the generator off the network.
find_program(GLAD_EXECUTABLE glad REQUIRED)
set(GLAD_OUT ${CMAKE_BINARY_DIR}/glad)
set(GLAD_ARGS --api gl:core=4.3
    --extensions GL_ARB_clear_texture,GL_KHR_debug,GL_ARB_robustness,GL_KHR_robustness
    --reproducible --quiet --out-path ${GLAD_OUT} c)
if(NOT EXISTS ${GLAD_OUT}/src/gl.c)
    execute_process(COMMAND ${GLAD_EXECUTABLE} ${GLAD_ARGS}
        RESULT_VARIABLE glad_rc OUTPUT_QUIET ERROR_VARIABLE glad_err)
    if(NOT glad_rc EQUAL 0 OR NOT EXISTS ${GLAD_OUT}/src/gl.c)
        message(FATAL_ERROR "glad generation failed: ${glad_err}")
    endif()
endif()
add_library(glad STATIC ${GLAD_OUT}/src/gl.c)
target_include_directories(glad SYSTEM PUBLIC ${GLAD_OUT}/include)
target_link_libraries(glad PUBLIC OpenGL::GL ${CMAKE_DL_LIBS})

