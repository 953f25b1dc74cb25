/*
 * A button in a fixed window is pressed through injected mouse events, one state per frame; two
 * frames run before the press so that the window exists and hovering has settled.
 */
#include <gtest/gtest.h>

#include "support/imgui_harness.h"

// The harness turns injected mouse input into an ImGui click.
TEST(ImGuiHarness, InjectedClickPressesButton) {
    orvane::test::ImGuiHarness h(800, 600);
    int presses = 0;
    auto frame = [&] {
        h.newFrame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("w");
        if (ImGui::Button("Press", ImVec2(100, 30))) ++presses;
        ImGui::End();
        h.endFrame();
    };
    h.mouseMove(40, 50);
    frame();
    frame();
    h.mouseDown();
    frame();
    h.mouseUp();
    frame();
    EXPECT_EQ(presses, 1);
}
