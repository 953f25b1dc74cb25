#pragma once
// Dear ImGui without a window or renderer: a context with a display size and
// a built font atlas, frames driven by the test, and injected input.
#include <imgui.h>

namespace orvane::test {

class ImGuiHarness {
public:
    explicit ImGuiHarness(float width = 1280.0f, float height = 720.0f);
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    ImGuiContext* context() const { return ctx_; }
    ImGuiIO& io();

    void newFrame(float dt = 1.0f / 60.0f);
    void endFrame();  // ImGui::Render(); draw data is produced but not drawn
    // Runs `n` empty frames (settles window layout and hover state).
    void idleFrames(int n = 2);

    // Input for the next frame.
    void mouseMove(float x, float y);
    void mouseDown(int button = 0);
    void mouseUp(int button = 0);
    void wheel(float steps);
    // Key by 1.86's key map index (ImGuiKey_Delete, ImGuiKey_C, ...).
    void keyDown(ImGuiKey key);
    void keyUp(ImGuiKey key);
    void setCtrl(bool down);
    void setAlt(bool down);
    void setShift(bool down);
    void typeChar(unsigned int c);

private:
    ImGuiContext* ctx_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    bool inFrame_ = false;
};

}  // namespace orvane::test
