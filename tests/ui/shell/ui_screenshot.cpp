// Opens the interface in a real window with a few node types, a selected
// node and the Settings window, and keeps drawing for a few seconds so a
// screenshot can be taken (run under Xvfb, capture with `import -window root`).
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "fake_nodes.h"
#include "nodes/node_types.h"
#include "ui/ui_manager.h"

using namespace orvane;

// Returns 1 when a setup step fails and 0 after the drawing loop. The optional argument is the run
// time in seconds; `atof` turns text that is no number into 0, which leaves the loop almost no
// time to draw.
int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    if (!glfwInit()) return 1;
    // Hints affect only windows created after them, so they come before `glfwCreateWindow`.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(1920, 1080, "Orvane interface", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    // Loading the GL functions needs a current context, hence the call just above.
    if (!gladLoadGL(glfwGetProcAddress)) return 1;

    installNodeTypes();
    registerNodeTypes();
    test::registerFakeNodes();
    {
        ParamDesc minA = test::desc("Min Angle", ParamFloat, 20, 0, 90, 0.5f);
        ParamDesc maxA = test::desc("Max Angle", ParamFloat, 45, 0, 90, 0.5f);
        ParamDesc blur = test::desc("Blur", ParamInt, 2, 0, 16, 1);
        blur.group = "Shape";
        ParamDesc inv = test::desc("Invert", ParamBool, 0);
        inv.group = "Shape";
        ParamDesc curve = test::desc("Curve", ParamCurve);
        curve.group = "Shape";
        // Type id 300 must match the one given to `createNodeAtCenter` below.
        NodeRegistry::instance().registerNode(std::make_unique<test::FakeNode>(
            300, "Slope", CategoryMask, std::vector<ParamDesc>{minA, maxA, blur, inv, curve}));
    }

    UIManager ui;
    if (!ui.init(window)) return 1;
    ui.initPresets(".");
    ui.standalone = true;
    ui.setConnectionStatus(0, "Standalone mode");
    ui.setTerrainSize(1024, 1024);
    ui.setHeightRange(-12.5f, 431.0f);
    ui.setCameraPosition(12, -340);
    // The flags stand for Settings, Light, Camera and Fog, in that order.
    ui.setWindowVisibility(true, false, false, false);
    ui.nodeEditor().createNodeAtCenter(ui.graph, 300);
    // Takes the last node in the list as the one just created. The points form an S: 0.35 maps
    // down to 0.15, 0.7 up to 0.85.
    if (GraphNode* n = ui.graph.findNode(ui.graph.nodes.back().id))
        n->curveParams["Curve"] = {{0, 0}, {0.35f, 0.15f}, {0.7f, 0.85f}, {1, 1}};

    // Read after setup, so loading time does not shorten the drawing time.
    const double start = glfwGetTime();
    while (!glfwWindowShouldClose(window) && glfwGetTime() - start < seconds) {
        glfwPollEvents();
        int fw = 0, fh = 0;
        // Asked every frame, since the size in pixels can change and can differ from the window
        // size.
        glfwGetFramebufferSize(window, &fw, &fh);
        glViewport(0, 0, fw, fh);
        glClearColor(0.18f, 0.22f, 0.28f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ui.beginFrame();
        ui.draw(fw, fh);
        ui.endFrame();
        glfwSwapBuffers(window);
    }
    // The interface goes first, while its window and GL context still exist.
    ui.shutdown();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
