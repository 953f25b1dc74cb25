// The editor windows' GL side: canvas textures and the framebuffers the
// mountain canvas and the draw-mask backdrop are rendered into.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <array>
#include <cstring>
#include <vector>

#include "render/renderer.h"
#include "support/gl_context.h"
#include "support/imgui_harness.h"
#include "ui/model/paint_mask_data.h"
#include "ui/ui_manager.h"

namespace orvane {
namespace {

using EditorGl = test::GlTest;

std::vector<uint8_t> readTexture(GLuint tex, int w, int h, GLenum format, int channels) {
    std::vector<uint8_t> out(static_cast<size_t>(w * h * channels));
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

std::array<int, 4> pixel(GLuint fbo, int x, int y) {
    uint8_t p[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return {p[0], p[1], p[2], p[3]};
}

GraphNode& addNode(UIManager& ui, int type) {
    GraphNode n;
    n.id = ui.graph.nextId++;
    n.typeId = type;
    ui.graph.nodes.push_back(n);
    return ui.graph.nodes.back();
}

// A Draw and a Mountain node on a 64 x 64 world, each with its editor open.
struct EditorIds {
    uint64_t draw, mountain;
};
EditorIds openBothEditors(UIManager& ui) {
    ui.editorTerrainWidth = 64;
    ui.editorTerrainHeight = 64;
    const EditorIds ids{addNode(ui, ActionMaskDraw).id, addNode(ui, ActionMountain).id};
    ui.openMaskEditor(ids.draw);
    ui.openMountainEditor(ids.mountain);
    return ids;
}

}  // namespace

TEST_F(EditorGl, CanvasTexturesHoldClampedBytes) {
    PaintMaskData m;
    m.width = 3;
    m.height = 2;
    m.values = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f, 0.25f};
    GLuint overlay = 0, grey = 0;
    uploadMaskOverlay(overlay, m);
    uploadMaskGrey(grey, m);
    ASSERT_NE(overlay, 0u);
    ASSERT_NE(grey, 0u);
    const std::vector<uint8_t> want = {0, 128, 255, 255, 0, 64};
    const std::vector<uint8_t> rgba = readTexture(overlay, 3, 2, GL_RGBA, 4);
    const std::vector<uint8_t> r = readTexture(grey, 3, 2, GL_RED, 1);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(rgba[i * 4 + 0], 255) << i;
        EXPECT_EQ(rgba[i * 4 + 3], want[i]) << i;
        EXPECT_EQ(r[i], want[i]) << i;
    }
    GLint swizzle = 0;
    glBindTexture(GL_TEXTURE_2D, grey);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, &swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(swizzle, GL_RED);

    // A second upload replaces the image in the same texture.
    m.values[0] = 1.0f;
    const GLuint before = overlay;
    uploadMaskOverlay(overlay, m);
    EXPECT_EQ(overlay, before);
    EXPECT_EQ(readTexture(overlay, 3, 2, GL_RGBA, 4)[3], 255);
    glDeleteTextures(1, &overlay);
    glDeleteTextures(1, &grey);
}

TEST_F(EditorGl, BackdropAndMountainCanvasRenderIntoTheirOwnTargets) {
    Renderer renderer;
    ASSERT_TRUE(renderer.init());
    UIManager ui;
    const auto [drawId, mountainId] = openBothEditors(ui);
    GLuint height = test::makeTextureR32F(64, 64, std::vector<float>(64 * 64, 100.0f));
    glViewport(3, 4, 50, 60);

    // No height texture: the backdrop waits.
    ui.renderMaskPreviews(renderer, 0, 64, 64);
    EXPECT_EQ(ui.maskEditorWindows()[0].fbo, 0u);

    ui.renderMaskPreviews(renderer, height, 64, 64);
    ui.renderMountainPreviews(renderer, 0, 64, 64);
    const DrawMaskWindow& mw = ui.maskEditorWindows()[0];
    const MountainEditorWindow& tw = ui.mountainEditorWindows()[0];
    ASSERT_NE(mw.fbo, 0u);
    EXPECT_NE(mw.backdropTexture, 0u);
    EXPECT_EQ(mw.fboWidth, 700);
    EXPECT_EQ(mw.fboHeight, 500);
    EXPECT_FALSE(mw.previewDirty);
    ASSERT_NE(tw.fbo, 0u);
    EXPECT_EQ(tw.fboWidth, 800);
    EXPECT_EQ(tw.fboHeight, 600);

    // The 8 x 8-cell canvas at zoom 4 covers 32 pixels from the top left;
    // beyond it the clear colour shows.
    const std::array<int, 4> clearMask = pixel(mw.fbo, 690, 10);
    EXPECT_NEAR(clearMask[0], 26, 1);
    EXPECT_NEAR(clearMask[1], 33, 1);
    EXPECT_NEAR(clearMask[2], 48, 1);
    const std::array<int, 4> inside = pixel(mw.fbo, 10, 500 - 10);
    EXPECT_FALSE(inside[0] == clearMask[0] && inside[1] == clearMask[1] && inside[2] == clearMask[2]);
    const std::array<int, 4> clearMountain = pixel(tw.fbo, 2, 2);
    EXPECT_NEAR(clearMountain[0], 38, 1);

    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 3);
    EXPECT_EQ(vp[3], 60);

    // Deleting the nodes releases the windows' GL objects, at the start of
    // the next frame: this frame's draw data may still show them.
    const GLuint fbo = mw.fbo;
    const GLuint canvas = tw.texture;
    ui.onNodeDeleted(drawId);
    ui.onNodeDeleted(mountainId);
    EXPECT_EQ(ui.maskEditorWindows()[0].fbo, 0u);
    EXPECT_EQ(ui.mountainEditorWindows()[0].texture, 0u);
    EXPECT_TRUE(glIsFramebuffer(fbo));
    EXPECT_TRUE(glIsTexture(canvas));
    ui.beginFrame();
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(canvas));
    glDeleteTextures(1, &height);
    renderer.shutdown();
}

// Closing an editor with its x: the window has queued its canvas images in
// that frame, which is rendered after the window record is gone. Nothing
// rendered may name a deleted texture (the fixture fails on the driver's
// "non-gen name" error).
TEST_F(EditorGl, ClosingEditorsWithTheirCloseButtonRendersCleanly) {
    Renderer renderer;
    ASSERT_TRUE(renderer.init());
    test::ImGuiHarness h(1280, 800);
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 430"));
    {
        UIManager ui;
        ui.init(nullptr);
        openBothEditors(ui);
        GLuint height = test::makeTextureR32F(64, 64, std::vector<float>(64 * 64, 100.0f));
        const auto frame = [&] {
            ui.renderMaskPreviews(renderer, height, 64, 64);
            ui.renderMountainPreviews(renderer, height, 64, 64);
            ui.beginFrame();
            ImGui_ImplOpenGL3_NewFrame();
            h.newFrame();
            ui.drawMaskEditors();
            ui.drawMountainEditors();
            ui.endFrame();
            h.endFrame();
            glViewport(0, 0, 64, 64);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glFinish();
        };
        const auto closeWindow = [&](const char* prefix) {
            ImGuiWindow* window = nullptr;
            for (ImGuiWindow* w : GImGui->Windows)
                if (std::strncmp(w->Name, prefix, std::strlen(prefix)) == 0 && w->Active && !w->ParentWindow)
                    window = w;
            ASSERT_NE(window, nullptr) << prefix;
            // Bring it to the front first, then press its x.
            const float font = ImGui::GetFontSize();
            const ImGuiStyle& st = ImGui::GetStyle();
            h.mouseMove(window->Pos.x + 40, window->Pos.y + st.FramePadding.y + font * 0.5f);
            frame();
            h.mouseDown();
            frame();
            h.mouseUp();
            frame();
            const ImVec2 x(window->Pos.x + window->Size.x - st.FramePadding.x - font * 0.5f,
                           window->Pos.y + st.FramePadding.y + font * 0.5f);
            h.mouseMove(x.x, x.y);
            frame();
            h.mouseDown();
            frame();
            h.mouseUp();
            frame();  // the x closes the window in this frame
            frame();
        };
        for (int i = 0; i < 3; ++i) frame();
        ASSERT_NE(ui.mountainEditorWindows().at(0).texture, 0u);
        ASSERT_NE(ui.maskEditorWindows().at(0).greyTexture, 0u);
        closeWindow("Mountain Editor");
        EXPECT_TRUE(ui.mountainEditorWindows().empty());
        closeWindow("Draw Mask");
        EXPECT_TRUE(ui.maskEditorWindows().empty());
        frame();
        ui.shutdown();
        glDeleteTextures(1, &height);
    }
    ImGui_ImplOpenGL3_Shutdown();
    renderer.shutdown();
}

}  // namespace orvane
