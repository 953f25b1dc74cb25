// The mountain editor windows: a top view of the terrain in which the user
// places peaks, joins them with ridges and sets their heights and slopes.
// Edits go straight into the node's TerrainEditor; the two change flags
// tell the application to run the graph again.
#include <glad/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "render/renderer.h"
#include "ui/editor_gl.h"
#include "ui/model/terrain_editor.h"
#include "ui/ui_manager.h"

namespace orvane {

namespace {
constexpr float kPi = 3.14159265358979f;
// Shared by the mouse wheel and the height fields, so both ways of editing stop at the same
// limits.
constexpr float kMinPeakHeight = -1000.0f;
constexpr float kMaxPeakHeight = 2000.0f;
// Values typed into a field (Ctrl+click) are held to its range too: a slope
// of 90 degrees or more has no finite flank.
constexpr ImGuiSliderFlags kTypedClamp = ImGuiSliderFlags_AlwaysClamp;
}  // namespace

// Interpolates linearly between the two height and slope pairs and holds the end values outside
// them. With heights 0 to 1000 and slopes 20 to 60, a height of 250 gives 30 degrees. Nearly equal
// heights would divide by about zero, so slopeLow is returned for them.
float MountainEditorWindow::slopeForHeight(float height) const {
    if (std::fabs(heightHigh - heightLow) < 1e-6f) return slopeLow;
    const float t = std::clamp((height - heightLow) / (heightHigh - heightLow), 0.0f, 1.0f);
    return slopeLow + (slopeHigh - slopeLow) * t;
}

// Overwrites the slope of every peak, including slopes set by hand; does nothing while the link is
// off.
void linkSlopesToHeight(TerrainEditor& editor, const MountainEditorWindow& window) {
    if (!window.linkSlope) return;
    for (Peak& p : editor.peaks) p.slope = window.slopeForHeight(p.height);
}

// Creates the editor on first use. The node's shared pointer owns it, so the reference lasts only
// as long as something holds that pointer.
TerrainEditor& ensureTerrainEditor(GraphNode& node) {
    if (!node.terrainEditor) node.terrainEditor = std::make_shared<TerrainEditor>();
    return *node.terrainEditor;
}

// Draws the two edges of the view angle and an arrow at the eye. Both dir and pos are in screen
// space, with y pointing down, and angle is the full opening in radians. A direction too short to
// normalise points right.
void drawViewCone(ImDrawList* dl, ImVec2 pos, ImVec2 dir, float angle, ImVec2 clipMin, ImVec2 clipMax, float size) {
    float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    ImVec2 d = len < 1e-4f ? ImVec2(1.0f, 0.0f) : ImVec2(dir.x / len, dir.y / len);
    dl->PushClipRect(clipMin, clipMax, true);
    const float dx = clipMax.x - clipMin.x, dy = clipMax.y - clipMin.y;
    // The clip rectangle's diagonal is long enough for an edge to reach the border from any point
    // inside; the clipping trims the rest.
    const float L = std::sqrt(dx * dx + dy * dy);
    auto rotate = [](ImVec2 v, float a) {
        return ImVec2(std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y);
    };
    const ImU32 edge = IM_COL32(120, 210, 255, 140);
    for (float sign : {1.0f, -1.0f}) {
        const ImVec2 r = rotate(d, sign * angle * 0.5f);
        dl->AddLine(pos, ImVec2(pos.x + L * r.x, pos.y + L * r.y), edge, 1.5f);
    }
    // With size 10 the tip lies 10 pixels ahead of pos, and the rear corners 6 behind it and 7 to
    // either side.
    const ImVec2 tip(pos.x + size * d.x, pos.y + size * d.y);
    const ImVec2 back(pos.x - 0.6f * size * d.x, pos.y - 0.6f * size * d.y);
    const ImVec2 side(-d.y * 0.7f * size, d.x * 0.7f * size);
    const ImVec2 a(back.x + side.x, back.y + side.y), b(back.x - side.x, back.y - side.y);
    const ImU32 dark = IM_COL32(10, 30, 50, 230);
    dl->AddTriangleFilled(tip, a, b, IM_COL32(120, 210, 255, 230));
    dl->AddTriangle(tip, a, b, dark, 1.5f);
    dl->AddCircleFilled(pos, 2.0f, dark);
    dl->PopClipRect();
}

// ImGui draws a field's label to its right. The result, negated as an item width, makes the fields
// end early enough for the widest label.
float labelRoom(std::initializer_list<const char*> labels) {
    float widest = 0.0f;
    for (const char* label : labels) widest = std::max(widest, ImGui::CalcTextSize(label).x);
    return widest + ImGui::GetStyle().ItemInnerSpacing.x + 2.0f;
}

// Turns the vertical field of view, in degrees, into the horizontal one, in radians. The aspect
// scales the tangent and not the angle: 60 degrees at 16:9 gives about 91.5 degrees, not 106.7.
float fullViewAngle(const Camera& camera, float aspect) {
    const float fovY = camera.fov() * kPi / 180.0f;
    return 2.0f * std::atan(std::tan(fovY * 0.5f) * aspect);
}

// Keeps at most one window per node: an entry still in the list is reopened with its camera and
// settings as they were. A new one is made only for an existing node of the mountain type.
void UIManager::openMountainEditor(uint64_t nodeId) {
    for (MountainEditorWindow& w : mountainWindows_)
        if (w.nodeId == nodeId) {
            w.open = true;
            return;
        }
    GraphNode* node = graph.findNode(nodeId);
    if (!node || node->typeId != ActionMountain) return;
    ensureTerrainEditor(*node);

    MountainEditorWindow w;
    w.nodeId = nodeId;
    w.camera.setMode(Camera::kOrthographic);
    w.camera.setOrthoSize(800.0f, 600.0f);
    const float W = static_cast<float>(editorTerrainWidth), H = static_cast<float>(editorTerrainHeight);
    w.camera.setOrthoCenter(W * 0.5f, H * 0.5f);
    // Fits the whole terrain into 800 by 600 pixels with a margin: for 1024 by 1024 that is
    // min(0.586, 0.781) * 0.8, about 0.47 pixels per unit. An empty terrain would divide by zero
    // and gets 0.5 instead.
    w.camera.setZoom(W > 0.0f && H > 0.0f ? std::min(600.0f / H, 800.0f / W) * 0.8f : 0.5f);
    mountainWindows_.push_back(w);
}

// Draws each open window's top view into a texture of its own, which drawMountainEditor shows as
// the canvas image. It needs a current GL context and leaves framebuffer 0 bound with the caller's
// viewport restored.
void UIManager::renderMountainPreviews(Renderer& renderer, unsigned heightTexture, int width, int height) {
    if (!editorgl::available()) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (MountainEditorWindow& w : mountainWindows_) {
        if (!w.open) continue;
        GraphNode* node = graph.findNode(w.nodeId);
        if (!node || !node->terrainEditor) continue;
        const int tw = std::max(100, static_cast<int>(w.canvasWidth));
        const int th = std::max(100, static_cast<int>(w.canvasHeight));
        // The target is rebuilt only when the canvas size changes or none exists yet. The size is
        // the one drawMountainEditor last stored.
        if (tw != w.fboWidth || th != w.fboHeight || w.fbo == 0) {
            w.fboWidth = tw;
            w.fboHeight = th;
            editorgl::createColorTarget(w.fbo, w.texture, tw, th);
        }
        if (w.fbo == 0 || tw <= 0 || th <= 0) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
        glViewport(0, 0, tw, th);
        glClearColor(0.15f, 0.15f, 0.15f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        w.camera.setMode(Camera::kOrthographic);
        w.camera.setOrthoSize(static_cast<float>(tw), static_cast<float>(th));
        // Without a height texture the peaks and ridges are still drawn, on the plain background.
        if (heightTexture != 0) renderer.drawHeightmapPanZoom(heightTexture, width, height, w.camera, tw, th);
        // The cursor position is updated only while the canvas is hovered, so after the cursor
        // leaves, the overlay keeps the last point inside.
        const glm::vec3 mouse = w.camera.screenToWorld(w.mouseCanvasPos, tw, th);
        renderer.drawMountainEditorOverlay(*node->terrainEditor, w.camera, tw, th, glm::vec2(mouse.x, mouse.y),
                                           node->terrainEditor->dragging, w.noiseAmplitude, w.noiseScale,
                                           w.noiseOctaves);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Draws first and erases afterwards, so that the index and the reference handed to
// drawMountainEditor stay valid through the first loop. A window whose node is gone or has changed
// type is closed here and erased by the second loop.
void UIManager::drawMountainEditors() {
    for (size_t i = 0; i < mountainWindows_.size(); ++i) {
        MountainEditorWindow& w = mountainWindows_[i];
        if (!w.open) continue;
        GraphNode* node = graph.findNode(w.nodeId);
        if (!node || node->typeId != ActionMountain) {
            w.open = false;
            continue;
        }
        ensureTerrainEditor(*node);
        drawMountainEditor(i, w);
    }
    for (auto it = mountainWindows_.begin(); it != mountainWindows_.end();) {
        if (it->open) {
            ++it;
            continue;
        }
        // Closed by its x in this frame, the window has already queued its
        // canvas image: the texture must outlive this frame's rendering.
        retireWindowObjects(*it);
        it = mountainWindows_.erase(it);
    }
}

// Lays out the canvas, a splitter and the controls from left to right. Input is handled after the
// canvas rectangle is stored, because mouse positions are taken relative to it.
void UIManager::drawMountainEditor(size_t index, MountainEditorWindow& w) {
    char title[64];
    // ImGui builds the window's identity from the part after ###, so its saved place and size
    // follow the node id.
    std::snprintf(title, sizeof title, "Mountain Editor - Node #%llu###mtn_%llu",
                  static_cast<unsigned long long>(w.nodeId), static_cast<unsigned long long>(w.nodeId));
    ImGui::SetNextWindowSize(ImVec2(900.0f, 700.0f), ImGuiCond_FirstUseEver);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
    // End must be called even when Begin returns false, here and on the early return below.
    if (!ImGui::Begin(title, &w.open, flags)) {
        ImGui::End();
        return;
    }
    // The node is looked up again: nothing in this frame adds nodes, but the
    // editor is held by the node's shared pointer and must outlive the frame.
    GraphNode* node = graph.findNode(w.nodeId);
    std::shared_ptr<TerrainEditor> editor = node ? node->terrainEditor : nullptr;
    if (!editor) {
        ImGui::End();
        return;
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // What is left after the controls, the 6 pixel splitter and the spacing added by the two
    // SameLine calls: 900 available, 250 for the controls and a spacing of 8 leave 628.
    const float cw = std::max(100.0f, avail.x - w.controlsWidth - 6.0f - 2.0f * style.ItemSpacing.x);
    const float ch = std::max(100.0f, avail.y);

    const std::string canvasId = "##mtn_canvas_" + std::to_string(index);
    // The invisible button claims all three mouse buttons, so that dragging on the canvas does not
    // move the window.
    ImGui::InvisibleButton(canvasId.c_str(), ImVec2(cw, ch),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    w.hovered = ImGui::IsItemHovered();
    const ImVec2 cmin = ImGui::GetItemRectMin(), cmax = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The texture coordinates are flipped vertically, because OpenGL's first row is the bottom one
    // and ImGui's is the top. Before the first render there is no texture to show.
    if (w.texture != 0)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(w.texture)), cmin, cmax, ImVec2(0, 1),
                     ImVec2(1, 0));
    w.canvasMin = {cmin.x, cmin.y};
    w.canvasMax = {cmax.x, cmax.y};
    w.canvasWidth = cw;
    w.canvasHeight = ch;

    const int W = editorTerrainWidth, H = editorTerrainHeight;
    if (viewCamera_ && W > 0 && H > 0 && w.fboWidth > 0 && w.fboHeight > 0) {
        const glm::vec3 eye = viewCamera_->position();
        const glm::vec3 f = viewCamera_->forward();
        // The 3D view has its origin at the terrain centre, the top view at a corner with y
        // running against z. On a 1024 by 1024 terrain, an eye at x 100, z 50 lands at (612, 462).
        // With the top view centred at zoom 0.5, that is 50 pixels right of the canvas centre and
        // 25 below it.
        const float X = static_cast<float>(W) * 0.5f + eye.x;
        const float Y = static_cast<float>(H) * 0.5f - eye.z;
        const glm::vec2 c = w.camera.orthoCenter();
        const float z = w.camera.zoom();
        const ImVec2 pos(cmin.x + cw * 0.5f + (X - c.x) * z, cmin.y + ch * 0.5f - (Y - c.y) * z);
        // Screen y also runs downwards, so the two flips of z cancel out and the forward vector's
        // x and z serve directly as the screen direction.
        drawViewCone(dl, pos, ImVec2(f.x, f.z), fullViewAngle(*viewCamera_, viewAspect_), cmin, cmax, 10.0f);
    }

    // Must run before the release check below: a ridge drag let go over a peak is joined in here,
    // and ending the drag first would lose it.
    if (w.hovered) mountainCanvasInput(w, *editor);
    // A release outside the canvas ends a peak move or a ridge drag too
    // (joining no peak), so the peak never follows a cursor with no button
    // held. Read as "not down", so a release in a frame the canvas missed
    // also counts.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && (w.movingPeak || editor->dragging)) {
        if (w.movingPeak) w.canvasChanged = true;
        w.movingPeak = false;
        w.movePeakId = -1;
        if (editor->dragging) editor->endDrag();
    }

    ImGui::SameLine();
    const std::string splitId = "##mtn_resize_" + std::to_string(index);
    ImGui::InvisibleButton(splitId.c_str(), ImVec2(6.0f, ch));
    const bool splitActive = ImGui::IsItemActive();
    const bool splitHovered = ImGui::IsItemHovered();
    // The controls sit to the right of the splitter, so moving it right makes them narrower.
    if (splitActive)
        w.controlsWidth = std::clamp(w.controlsWidth - ImGui::GetIO().MouseDelta.x, 160.0f, 500.0f);
    if (splitHovered || splitActive) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                      splitHovered || splitActive ? IM_COL32(100, 100, 100, 255) : IM_COL32(60, 60, 60, 255));

    ImGui::SameLine();
    const std::string controlsId = "MtnControls_" + std::to_string(index);
    if (ImGui::BeginChild(controlsId.c_str(), ImVec2(w.controlsWidth, 0.0f), true)) {
        // The fields leave room for their longest label.
        ImGui::PushItemWidth(-labelRoom({"Peak Height", "Height High", "Slope High", "Amplitude"}));
        mountainControls(w, *editor);
        ImGui::PopItemWidth();
    }
    // Unlike most End calls in ImGui, EndChild is due whatever BeginChild returned.
    ImGui::EndChild();
    ImGui::End();
}

// Applies one frame of mouse input to the editor and is called only while the canvas is hovered.
// Positions are turned into terrain coordinates first, so picking, moving and adding all work with
// the same point P. Edits raise canvasChanged, while panning and zooming do not.
void UIManager::mountainCanvasInput(MountainEditorWindow& w, TerrainEditor& e) {
    ImGuiIO& io = ImGui::GetIO();
    w.mouseCanvasPos = {io.MousePos.x - w.canvasMin.x, io.MousePos.y - w.canvasMin.y};
    // The framebuffer has last frame's canvas size; before the first render
    // there is none, and the canvas size stands in (never a zero division).
    const int tw = w.fboWidth > 0 ? w.fboWidth : static_cast<int>(w.canvasWidth);
    const int th = w.fboHeight > 0 ? w.fboHeight : static_cast<int>(w.canvasHeight);
    if (w.fboWidth <= 0 || w.fboHeight <= 0) w.camera.setOrthoSize(static_cast<float>(tw), static_cast<float>(th));
    const glm::vec3 p3 = w.camera.screenToWorld(w.mouseCanvasPos, tw, th);
    const glm::vec2 P(p3.x, p3.y);
    // The pick radius is 15 pixels on screen at any zoom; at zoom 0.5 that is 30 terrain units.
    const float r = 15.0f / w.camera.zoom();

    if (ImGui::IsMouseDown(ImGuiMouseButton_Middle)) w.camera.orthoPan(io.MouseDelta.x, io.MouseDelta.y);

    const float s = io.MouseWheel;
    if (s != 0.0f) {
        // Uses the wheel up, so code that reads it later in the frame sees no movement.
        io.MouseWheel = 0.0f;
        if (io.KeyCtrl) {
            w.camera.zoomBy(s);
        } else if (Peak* sel = e.findPeak(e.selectedPeak)) {
            // Ten units per wheel step, stopped at the limits: 1995 goes to 2000. The height is
            // also kept for the next new peak. With nothing selected only that later height
            // changes, so no flag is raised.
            sel->height = std::clamp(sel->height + 10.0f * s, kMinPeakHeight, kMaxPeakHeight);
            if (w.linkSlope) sel->slope = w.slopeForHeight(sel->height);
            w.newPeakHeight = sel->height;
            w.canvasChanged = true;
        } else {
            w.newPeakHeight = std::clamp(w.newPeakHeight + 10.0f * s, kMinPeakHeight, kMaxPeakHeight);
        }
    }

    // The peak follows the cursor each frame, but the change is flagged only when the button is
    // let go.
    if (w.movingPeak && w.movePeakId >= 0) e.movePeak(w.movePeakId, P);

    auto addPeakHere = [&](bool ridgeFromSelection) {
        // The old selection is noted before the new peak is added and selected, because the ridge
        // has to start from it. Its id may no longer belong to a peak, hence the lookup.
        const int32_t previous = e.selectedPeak;
        const bool hadSelection = previous >= 0 && e.findPeak(previous) != nullptr;
        const int32_t id = e.addPeak(P);
        if (Peak* p = e.findPeak(id)) {
            p->height = w.newPeakHeight;
            if (w.linkSlope) p->slope = w.slopeForHeight(w.newPeakHeight);
        }
        if (ridgeFromSelection && hadSelection) e.addRidge(previous, id);
        e.selectPeak(id);
        w.canvasChanged = true;
    };

    // With Shift, a press on a peak starts a ridge, and on empty ground adds a peak joined to the
    // selected one. Without it, a peak must already be selected before a press moves it; pressing
    // another only selects that one, and empty ground gets a new, unjoined peak.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        const std::optional<int32_t> hit = e.pickPeak(P, r);
        if (io.KeyShift) {
            if (hit)
                e.beginDrag(*hit);
            else
                addPeakHere(true);
        } else if (hit && *hit == e.selectedPeak) {
            w.movePeakId = *hit;
            w.movingPeak = true;
        } else if (hit) {
            e.selectPeak(*hit);
        } else {
            addPeakHere(false);
        }
    }

    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
        if (w.movingPeak) w.canvasChanged = true;
        w.movingPeak = false;
        w.movePeakId = -1;
        if (e.dragging) {
            // A ridge needs a different peak at its end: letting go over empty ground or the
            // starting peak joins nothing. The starting peak is read before endDrag closes the
            // drag.
            const std::optional<int32_t> hit = e.pickPeak(P, r);
            if (hit && *hit != e.dragPeak) {
                e.addRidge(e.dragPeak, *hit);
                w.canvasChanged = true;
            }
            e.endDrag();
        }
    }

    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !io.KeyShift) {
        // Peaks are tried before ridges, so near the end of a ridge the click removes the peak.
        // The window's own references to that peak are dropped first, so that a move does not go
        // on with a removed id.
        if (const std::optional<int32_t> hit = e.pickPeak(P, r)) {
            if (w.currentPeak && *w.currentPeak == *hit) w.currentPeak.reset();
            if (w.movePeakId == *hit) {
                w.movingPeak = false;
                w.movePeakId = -1;
            }
            e.removePeak(*hit);
            w.canvasChanged = true;
        } else if (const std::optional<RidgePick> ridge = e.pickRidge(P, r)) {
            if (ridge->ridgeIndex >= 0 && ridge->ridgeIndex < static_cast<int>(e.ridges.size())) {
                // Copied, because removeRidge changes the list this element lives in.
                const Ridge rd = e.ridges[static_cast<size_t>(ridge->ridgeIndex)];
                e.removeRidge(rd.peakA, rd.peakB);
                w.canvasChanged = true;
            }
        }
    }
}

void UIManager::mountainControls(MountainEditorWindow& w, TerrainEditor& e) {
    const float S = dragSpeedFactor_;
    // Refers to the widget submitted last, so it must be called straight after it. It marks a drag
    // in progress and returns true once, when an edit has ended; values change live, but the flag
    // is raised only then.
    auto track = [&] {
        if (ImGui::IsItemActive()) valueDragging_ = true;
        return ImGui::IsItemDeactivatedAfterEdit();
    };

    for (const char* line : {"Left-click: Add/Select", "Shift+Click: Ridge", "Right-click: Remove Peak/Ridge",
                             "MMB: Pan", "Scroll: Peak Height", "Ctrl+Scroll: Zoom"})
        ImGui::TextUnformatted(line);
    ImGui::Separator();
    ImGui::Text("Peaks: %d", static_cast<int>(e.peaks.size()));
    ImGui::Text("Ridges: %d", static_cast<int>(e.ridges.size()));
    // The height the next added peak will get, which may differ from that of the selected peak.
    ImGui::Text("Peak Height: %.0f", w.newPeakHeight);
    ImGui::Separator();

    ImGui::TextUnformatted("Selected Peak");
    Peak* sel = e.findPeak(e.selectedPeak);
    if (!sel) {
        w.currentPeak.reset();
        ImGui::TextDisabled("No peak selected");
    } else {
        w.currentPeak = sel->id;
        ImGui::Text("Peak #%d", sel->id);
        ImGui::Text("Position: (%.0f, %.0f)", sel->x, sel->y);
        float h = sel->height;
        if (ImGui::DragFloat("Peak Height##ed", &h, S, kMinPeakHeight, kMaxPeakHeight, "%.0f", kTypedClamp)) {
            sel->height = h;
            // With the link on, a new height replaces the slope at once. The slope field stays
            // editable, and a value set there lasts until a later height or link edit recalculates
            // it.
            if (w.linkSlope) sel->slope = w.slopeForHeight(h);
        }
        if (track()) w.controlsChanged = true;
        float slope = sel->slope;
        if (ImGui::DragFloat("Slope##ed", &slope, S, 1.0f, 89.0f, "%.0f", kTypedClamp)) sel->slope = slope;
        if (track()) w.controlsChanged = true;
    }

    ImGui::Separator();
    if (ImGui::Checkbox("Link Slope to Height##ed", &w.linkSlope)) {
        // Switching the link on recalculates all peaks at once; switching it off leaves the slopes
        // as they are.
        if (w.linkSlope) linkSlopesToHeight(e, w);
        w.controlsChanged = true;
    }
    if (w.linkSlope) {
        // Each row points straight at a setting of the window, so dragging changes it at once, but
        // the peaks' slopes are recalculated only when the edit ends.
        const struct {
            const char* label;
            float* value;
            float min, max;
        } link[] = {{"Height Low##ed", &w.heightLow, kMinPeakHeight, kMaxPeakHeight},
                    {"Height High##ed", &w.heightHigh, kMinPeakHeight, kMaxPeakHeight},
                    {"Slope Low##ed", &w.slopeLow, 1.0f, 89.0f},
                    {"Slope High##ed", &w.slopeHigh, 1.0f, 89.0f}};
        for (const auto& l : link) {
            ImGui::DragFloat(l.label, l.value, S, l.min, l.max, "%.0f", kTypedClamp);
            if (track()) {
                linkSlopesToHeight(e, w);
                w.controlsChanged = true;
            }
        }
    }

    ImGui::Separator();
    ImGui::TextUnformatted("Path Noise");
    // The noise settings belong to the window and not to the TerrainEditor; renderMountainPreviews
    // passes them to the overlay, so a drag already shows in the preview before controlsChanged is
    // raised.
    ImGui::DragFloat("Amplitude##edpath", &w.noiseAmplitude, 0.1f * S, 0.0f, 2000.0f, "%.1f", kTypedClamp);
    if (track()) w.controlsChanged = true;
    ImGui::DragFloat("Scale##edpath", &w.noiseScale, S, 10.0f, 2000.0f, "%.0f", kTypedClamp);
    if (track()) w.controlsChanged = true;
    ImGui::DragInt("Octaves##edpath", &w.noiseOctaves, 0.1f * S, 1, 12, "%d", kTypedClamp);
    if (track()) w.controlsChanged = true;
}

}  // namespace orvane
