/*
 * Makes a private Dear ImGui context current before touching it, so another context left current
 * by a test doesn't receive its frames or input. The input setters go through io() and only store
 * state, which the next newFrame() picks up. Frames must alternate newFrame() and endFrame(), and
 * inFrame_ records which half is open so that teardown can close it.
 */
#include "support/imgui_harness.h"

#include <cstdint>

namespace orvane::test {

// Key map: ImGuiKey_X maps to native index X, so injected keys are
// io.KeysDown[ImGuiKey_X] and GetKeyIndex(ImGuiKey_X) == ImGuiKey_X.
ImGuiHarness::ImGuiHarness(float width, float height) {
    // Read before the new context exists, so the destructor can put the caller's context back.
    previous_ = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Fetching the pixels is what builds the font atlas, which NewFrame() needs; the pixels
    // themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

ImGuiHarness::~ImGuiHarness() {
    ImGui::SetCurrentContext(ctx_);
    // A failed ASSERT can leave a test in mid-frame.
    if (inFrame_) ImGui::EndFrame();
    ImGui::DestroyContext(ctx_);
    ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
}

ImGuiIO& ImGuiHarness::io() {
    ImGui::SetCurrentContext(ctx_);
    return ImGui::GetIO();
}

void ImGuiHarness::newFrame(float dt) {
    ImGui::SetCurrentContext(ctx_);
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    inFrame_ = true;
}

void ImGuiHarness::endFrame() {
    ImGui::SetCurrentContext(ctx_);
    ImGui::Render();
    inFrame_ = false;
}

void ImGuiHarness::idleFrames(int n) {
    for (int i = 0; i < n; ++i) {
        newFrame();
        endFrame();
    }
}

void ImGuiHarness::mouseMove(float x, float y) { io().MousePos = ImVec2(x, y); }
void ImGuiHarness::mouseDown(int button) { io().MouseDown[button] = true; }
void ImGuiHarness::mouseUp(int button) { io().MouseDown[button] = false; }
// Adds up, so two calls before a frame scroll by their sum.
void ImGuiHarness::wheel(float steps) { io().MouseWheel += steps; }
void ImGuiHarness::keyDown(ImGuiKey key) { io().KeysDown[key] = true; }
void ImGuiHarness::keyUp(ImGuiKey key) { io().KeysDown[key] = false; }
void ImGuiHarness::setCtrl(bool down) { io().KeyCtrl = down; }
void ImGuiHarness::setAlt(bool down) { io().KeyAlt = down; }
void ImGuiHarness::setShift(bool down) { io().KeyShift = down; }
void ImGuiHarness::typeChar(unsigned int c) { io().AddInputCharacter(c); }

}  // namespace orvane::test
