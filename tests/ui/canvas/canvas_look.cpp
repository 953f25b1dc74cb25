// Draws the node canvas in a real window, for looking at it: four linked
// nodes, one selected, at a chosen zoom. It keeps drawing for a while so the
// screen can be grabbed (`import -window root`), and can save its own frame.
//
//   test_canvas_look [--wheel STEPS] [--seconds S] [--out FILE.png]
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graph/node_graph.h"
#include "stand_in_types.h"
#include "ui/canvas/node_editor.h"

namespace {

// Finds a pin's id by its name on one side of a node that must exist; 0 means no such pin. The
// side has to be given because inputs and outputs are separate lists.
uint64_t pinOf(orvane::NodeGraph& g, uint64_t node, const char* name, bool output) {
    const orvane::GraphNode* n = g.findNode(node);
    for (const orvane::GraphPin& p : output ? n->outputs : n->inputs)
        if (p.name == name) return p.id;
    return 0;
}

bool savePng(const std::string& path, int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4), flipped(rgba.size());
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const size_t row = static_cast<size_t>(w) * 4;
    // OpenGL returns the bottom row first and PNG starts at the top: with h = 720, row 0 is copied
    // from row 719.
    for (int y = 0; y < h; ++y) std::memcpy(&flipped[y * row], &rgba[(h - 1 - y) * row], row);
    return lodepng::encode(path, flipped, w, h) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    float wheel = 0.0f;
    double seconds = 1.0;
    std::string out;
    // Options come in pairs. A last option without a value is not looked at, and unknown pairs are
    // passed over.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--wheel")) wheel = std::strtof(argv[i + 1], nullptr);
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::strtod(argv[i + 1], nullptr);
        if (!std::strcmp(argv[i], "--out")) out = argv[i + 1];
    }

    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "Node canvas", nullptr, nullptr);
    if (!window) return 1;
    glfwSetWindowPos(window, 0, 0);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);

    ImGui::CreateContext();
    // Without a file name ImGui neither loads nor saves its layout, so an earlier run cannot
    // change the picture.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 430");

    orvane::test::registerStandInTypes();
    orvane::NodeGraph graph;
    // Only ids are kept, so nothing below depends on where the graph stores its nodes.
    const uint64_t mountain = graph.createNode(orvane::ActionMountain, glm::vec2(40, 40))->id;
    const uint64_t slope = graph.createNode(orvane::ActionMaskSlope, glm::vec2(300, 300))->id;
    const uint64_t cut = graph.createNode(orvane::ActionCut, glm::vec2(580, 60))->id;
    const uint64_t thermal = graph.createNode(orvane::ActionThermalErosion, glm::vec2(880, 140))->id;
    graph.createLink(pinOf(graph, mountain, "Terrain", true), pinOf(graph, cut, "In", false));
    graph.createLink(pinOf(graph, mountain, "Terrain", true), pinOf(graph, slope, "In", false));
    graph.createLink(pinOf(graph, slope, "Mask", true), pinOf(graph, cut, "Mask", false));
    graph.createLink(pinOf(graph, cut, "Out", true), pinOf(graph, thermal, "In", false));
    auto status = [&](uint64_t id, bool cached, bool executing, float ms) {
        orvane::GraphNode* n = graph.findNode(id);
        n->cached = cached;
        n->executing = executing;
        n->lastExecMs = ms;
    };
    // No node is executed here: the states are set by hand to show cached, running and idle nodes,
    // with times on both sides of 1000 ms.
    status(mountain, true, false, 12.3f);
    status(slope, true, false, 0.4f);
    status(cut, false, true, 999.6f);
    status(thermal, false, false, 1534.0f);

    orvane::NodeEditor editor;
    editor.createEditorContext();
    editor.setPreviewNode(thermal);

    const double start = glfwGetTime();
    // Without --out there is nothing to save, so the frame counts as saved from the start.
    bool saved = out.empty();
    for (int frame = 0; !glfwWindowShouldClose(window); ++frame) {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // Set after the back end's new frame and before ImGui::NewFrame(), which takes up the
        // input: the wheel step needs a pointer over the canvas.
        io.MousePos = ImVec2(640, 300);
        // ImGui clears the wheel at the end of a frame, so the steps count once.
        if (frame == 3) io.MouseWheel = wheel;
        ImGui::NewFrame();

        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("##NodeEditorHost", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
        editor.draw(graph);
        ImGui::End();
        ImGui::PopStyleVar();
        // Done once, after the second draw(), so the selection shows from frame 2 on.
        if (frame == 1) editor.editorContext()->selectNode(cut);

        ImGui::Render();
        int w = 0, h = 0;
        // On a scaled display the framebuffer has more pixels than the window has units; the
        // viewport and the saved picture need the pixels.
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // By frame 8 the selection of frame 1 and the wheel of frame 3 have had several frames to
        // take effect. The save comes before the swap, after which the back buffer's content is
        // undefined.
        if (!saved && frame >= 8) {
            saved = true;
            if (!savePng(out, w, h)) std::fprintf(stderr, "could not write %s\n", out.c_str());
        }
        glfwSwapBuffers(window);
        // Both conditions must hold: even with --seconds 0 nine frames are drawn, so the picture
        // is saved before the loop ends this way.
        if (frame >= 8 && glfwGetTime() - start > seconds) break;
    }
    std::printf("zoom %.3f, selected node %llu, preview node %llu\n", editor.editorContext()->getCurrentZoom(),
                static_cast<unsigned long long>(editor.selectedNodeId()),
                static_cast<unsigned long long>(editor.previewNodeId()));

    // Takes things down against the order of their setup. The editor goes while ImGui still
    // exists, and the OpenGL back end while the window's context is there to delete its objects
    // in.
    editor.destroyEditorContext();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
