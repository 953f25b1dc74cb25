// The draw-mask editor windows: the painted canvas of a "Draw" node over a
// backdrop of the current terrain, painted and erased with a round brush.
// A finished stroke bumps the node's "_paintVersion" and sets the window's
// change flag, so the application runs the graph once per stroke.
#include <glad/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "ui/editor_gl.h"
#include "ui/model/paint_mask_data.h"
#include "ui/ui_manager.h"

namespace orvane {

namespace {

constexpr float kPi = 3.14159265358979f;
// Zoom is counted in screen pixels per mask cell, so 32 shows one cell as a 32 by 32 pixel block.
constexpr float kMinZoom = 0.5f, kMaxZoom = 32.0f;
// Brush sizes are radii in mask cells. The mouse wheel and the size slider both stay within these
// limits.
constexpr float kMinBrush = 1.0f, kMaxBrush = 1024.0f;

// Looks the key up without inserting it, so merely drawing a window never adds entries to a node's
// parameters.
float paramOr(const ParamMap& params, const char* key, float fallback) {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

// Maps 0..1 to 0..255 and clamps what lies outside. Adding 0.5 rounds to the nearest step instead
// of cutting off: 0.5 gives 127.5 + 0.5 = 128.
uint8_t toByte(float v) {
    // NaN counts as 0.
    const float c = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

// Leaves the new texture bound, so a caller can set further parameters on it and must restore the
// earlier binding itself. The pixels are read with the unpack alignment the caller has set.
void createCanvasTexture(unsigned& texture, GLint internalFormat, GLenum format, int w, int h, const void* pixels) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Only level 0 is uploaded, so the filter must be one that needs no mipmaps. Nearest also
    // keeps single mask cells sharp when zoomed in.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
}

// Turns the camera's vertical angle in degrees into the full horizontal angle in radians. The
// aspect scales the tangent, not the angle: 45 degrees at 16:9 gives about 72.7 degrees, not 80.
float fullViewAngleOf(const Camera& camera, float aspect) {
    const float fovY = camera.fov() * kPi / 180.0f;
    return 2.0f * std::atan(std::tan(fovY * 0.5f) * aspect);
}

}  // namespace

// Returns the node's mask at the canvas size that belongs to this world size. A missing,
// incomplete or differently sized mask is replaced first; otherwise the existing one is returned
// untouched. The reference holds only until node.paintMaskData is replaced again, so fetch it anew
// each frame as drawMaskEditor does.
PaintMaskData& ensurePaintMask(GraphNode& node, int worldWidth, int worldHeight) {
    const int32_t w = paintMaskSide(worldWidth), h = paintMaskSide(worldHeight);
    const PaintMaskData* old = node.paintMaskData.get();
    if (!old || old->width != w || old->height != h || !old->isComplete())
        node.paintMaskData = resizedPaintMask(old, w, h);
    return *node.paintMaskData;
}

// Adds or subtracts one round dab, with position and radius in mask cells. Each changed cell is
// held to 0..1, so overlapping dabs saturate instead of running past the ends.
void stampMaskBrush(PaintMaskData& mask, float x, float y, float radius, float strength, int falloff, bool add) {
    // The radius test is written negated so that NaN is rejected along with negative values.
    if (!mask.isComplete() || !std::isfinite(x) || !std::isfinite(y) || !(radius >= 0.0f)) return;
    // Far outside the canvas nothing can be reached; this also keeps the
    // integer conversions below in range.
    const float reach = radius + 1.0f;
    if (x < -reach || y < -reach || x > static_cast<float>(mask.width) + reach ||
        y > static_cast<float>(mask.height) + reach)
        return;
    // Rounding the radius up makes the square around the truncated centre enclose the whole
    // circle. At x = 10.9 and radius 1.2, R is 2 and columns 8 to 12 are visited, while the circle
    // ends at 12.1.
    const int R = static_cast<int>(std::ceil(radius));
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    // Both bounds are inclusive and clipped to the mask. If the square lies wholly outside, the
    // lower bound exceeds the upper one and the loops do nothing.
    const int j0 = std::max(0, cx - R), j1 = std::min(cx + R, mask.width - 1);
    const int i0 = std::max(0, cy - R), i1 = std::min(cy + R, mask.height - 1);
    // Radius 0 is allowed and reaches only a cell exactly at the centre; the floor keeps its
    // falloff from dividing zero by zero.
    const float denom = std::max(radius, 0.001f);
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            const float dx = static_cast<float>(j) - x, dy = static_cast<float>(i) - y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > radius) continue;
            // t runs from 1 at the centre to 0 on the rim. Halfway out, at distance 2 of radius 4,
            // t is 0.5, so the weight is 1 for flat, 0.5 for linear and about 0.71 for sine. Other
            // falloff values count as flat.
            const float t = 1.0f - d / denom;
            float F = 1.0f;
            if (falloff == 1)
                F = t;
            else if (falloff == 2)
                F = std::sin(t * kPi * 0.5f);
            const float a = strength * F;
            // Cells are stored row by row, with i as the row (y) and j as the column (x).
            float& v = mask.values[static_cast<size_t>(i) * static_cast<size_t>(mask.width) + static_cast<size_t>(j)];
            v = add ? std::min(1.0f, v + a) : std::max(0.0f, v - a);
        }
    }
}

// Fills the gap between two mouse positions with evenly spaced dabs, so a fast stroke does not
// break into separate dots. Both ends are included: a move of 10 cells with brush size 4 has
// spacing 2, hence 5 steps and 6 points. A mouse that stands still yields two points at the same
// place.
std::vector<glm::vec2> maskStrokeStamps(glm::vec2 last, glm::vec2 now, float brushSize) {
    const glm::vec2 D = now - last;
    // Half a radius apart, neighbouring dabs overlap well. The lower limit of 0.5 keeps small
    // brushes from producing a needless number of points and a zero size from dividing by zero.
    const float spacing = std::max(0.5f, brushSize * 0.5f);
    const float steps = std::sqrt(D.x * D.x + D.y * D.y) / spacing;
    // The mouse stays on the canvas, so a frame's move is a few thousand
    // cells at most; the cap only guards against values that are not.
    const int count = std::isfinite(steps) ? std::clamp(static_cast<int>(std::min(steps, 1e6f)), 1, 1000000) : 1;
    std::vector<glm::vec2> out;
    out.reserve(static_cast<size_t>(count) + 1);
    for (int k = 0; k <= count; ++k) out.push_back(last + D * (static_cast<float>(k) / static_cast<float>(count)));
    return out;
}

// Uploads the mask as white whose alpha is the mask value, for blending over the terrain backdrop.
// Without OpenGL or with an incomplete mask the texture name stays as it was.
void uploadMaskOverlay(unsigned& texture, const PaintMaskData& mask) {
    if (!editorgl::available() || !mask.isComplete()) return;
    std::vector<uint8_t> px(mask.values.size() * 4);
    for (size_t k = 0; k < mask.values.size(); ++k) {
        px[k * 4 + 0] = px[k * 4 + 1] = px[k * 4 + 2] = 255;
        px[k * 4 + 3] = toByte(mask.values[k]);
    }
    // The binding and the unpack alignment are shared OpenGL state, so both are saved here and put
    // back at the end for whatever code uploads or draws next.
    GLint previous = 0, unpack = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture == 0) {
        createCanvasTexture(texture, GL_RGBA8, GL_RGBA, mask.width, mask.height, px.data());
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        // Overwrites the pixels in place and cannot resize. The texture must have been created at
        // this mask size, which is why drawMaskEditor retires it when the size changes.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mask.width, mask.height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Uploads the mask as an opaque grey image, used while a window has no terrain backdrop.
void uploadMaskGrey(unsigned& texture, const PaintMaskData& mask) {
    if (!editorgl::available() || !mask.isComplete()) return;
    std::vector<uint8_t> px(mask.values.size());
    for (size_t k = 0; k < mask.values.size(); ++k) px[k] = toByte(mask.values[k]);
    GLint previous = 0, unpack = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    // Rows are tightly packed single bytes. With the default alignment of 4, a row of 510 bytes
    // would be read as 512, which skews the image and reads past the buffer's end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (texture == 0) {
        createCanvasTexture(texture, GL_R8, GL_RED, mask.width, mask.height, px.data());
        // A one-channel texture samples as red with green and blue at 0; taking both from red
        // makes it grey. The setting belongs to the texture, so it is needed only at creation.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mask.width, mask.height, GL_RED, GL_UNSIGNED_BYTE, px.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

// Keeps at most one window per node, so two windows never edit the same mask. Adding a window can
// move the others in memory, so references to them must not be held across this call.
void UIManager::openMaskEditor(uint64_t nodeId) {
    for (DrawMaskWindow& w : maskWindows_)
        if (w.nodeId == nodeId) {
            w.open = true;
            return;
        }
    DrawMaskWindow w;
    w.nodeId = nodeId;
    maskWindows_.push_back(w);
}

// Asks for new backdrops after changes that drawMaskEditor does not notice itself, since it
// compares only pan, zoom and canvas size.
void UIManager::markMaskPreviewsDirty() {
    for (DrawMaskWindow& w : maskWindows_) w.previewDirty = true;
}

// Draws the terrain into each dirty window's framebuffer, with the pan, zoom and canvas size that
// drawMaskEditor stored last. The flag is cleared only after drawing, so a window skipped here is
// tried again at the next call.
void UIManager::renderMaskPreviews(Renderer& renderer, unsigned heightTexture, int width, int height) {
    if (heightTexture == 0 || width <= 0 || height <= 0 || !editorgl::available()) return;
    const bool any = std::any_of(maskWindows_.begin(), maskWindows_.end(),
                                 [](const DrawMaskWindow& w) { return w.open && w.previewDirty; });
    // Leaves before any OpenGL state is queried or changed when no open window needs a new
    // backdrop.
    if (!any) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The canvas the windows paint on is sized from the interface's world size.
    const int W = editorTerrainWidth > 0 ? editorTerrainWidth : width;
    const int H = editorTerrainHeight > 0 ? editorTerrainHeight : height;
    const float cw = static_cast<float>(paintMaskSide(W)), ch = static_cast<float>(paintMaskSide(H));
    for (DrawMaskWindow& w : maskWindows_) {
        if (!w.open || !w.previewDirty) continue;
        const int fw = std::max(100, static_cast<int>(w.canvasWidth));
        const int fh = std::max(100, static_cast<int>(w.canvasHeight));
        // The target is made again only when the canvas size changed or none exists yet; panning
        // and zooming reuse it.
        if (fw != w.fboWidth || fh != w.fboHeight || w.fbo == 0) {
            w.fboWidth = fw;
            w.fboHeight = fh;
            editorgl::createColorTarget(w.fbo, w.backdropTexture, fw, fh);
        }
        if (w.fbo == 0) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, w.fbo);
        glViewport(0, 0, fw, fh);
        glClearColor(0.1f, 0.13f, 0.19f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Uses the same mapping as the mask image: a cell at c lands at (c - pan) * zoom. With pan
        // 10, zoom 2 and a 512 cell canvas, the terrain starts at -20 and is 1024 pixels wide, so
        // it lines up with the paint.
        renderer.drawHeightmapOverlay(heightTexture, -w.panX * w.zoom, -w.panY * w.zoom, cw * w.zoom, ch * w.zoom, fw,
                                      fh);
        // Leaves the default framebuffer bound; the caller's viewport is restored once after the
        // loop.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        w.previewDirty = false;
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void UIManager::drawMaskEditors() {
    // Closing only clears the open flag here. Windows are erased in the second loop, so indices
    // and references stay valid while drawing.
    for (size_t i = 0; i < maskWindows_.size(); ++i) {
        DrawMaskWindow& w = maskWindows_[i];
        if (!w.open) continue;
        GraphNode* node = graph.findNode(w.nodeId);
        // The node may have been deleted since the last frame, so it is looked up by id every time
        // instead of keeping a pointer.
        if (!node || node->typeId != ActionMaskDraw) {
            w.open = false;
            continue;
        }
        // Without a world size there is no canvas size yet; the window stays open but is not
        // drawn.
        if (editorTerrainWidth <= 0 || editorTerrainHeight <= 0) continue;
        drawMaskEditor(i, w, *node);
    }
    for (auto it = maskWindows_.begin(); it != maskWindows_.end();) {
        if (it->open) {
            ++it;
            continue;
        }
        // Closed by its x in this frame, the window has already queued its
        // images: the textures must outlive this frame's rendering.
        retireWindowObjects(*it);
        it = maskWindows_.erase(it);
    }
}

void UIManager::drawMaskEditor(size_t index, DrawMaskWindow& w, GraphNode& node) {
    const int W = editorTerrainWidth, H = editorTerrainHeight;
    PaintMaskData& mask = ensurePaintMask(node, W, H);
    // The world size changed under an open window: the canvas textures are
    // made again at the new canvas size.
    if (mask.width != w.textureWidth || mask.height != w.textureHeight) {
        // Both textures are dropped because the uploads can only overwrite at the old size.
        retiredGl_.retireTexture(w.greyTexture);
        retiredGl_.retireTexture(w.overlayTexture);
        w.textureWidth = mask.width;
        w.textureHeight = mask.height;
        w.texturesDirty = true;
    }
    if (w.texturesDirty) {
        uploadMaskGrey(w.greyTexture, mask);
        uploadMaskOverlay(w.overlayTexture, mask);
        w.texturesDirty = false;
    }

    char title[64];
    // The library takes the window's identity only from the part after "###", so the visible title
    // can change without losing position and size.
    std::snprintf(title, sizeof title, "Draw Mask - Node #%llu###drawmask_%llu",
                  static_cast<unsigned long long>(w.nodeId), static_cast<unsigned long long>(w.nodeId));
    ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f), ImGuiCond_FirstUseEver);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
    // End must be called even when Begin reports that nothing is visible.
    if (!ImGui::Begin(title, &w.open, flags)) {
        ImGui::End();
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // What remains beside the controls, the 6 pixel splitter and the two gaps: 700 wide with
    // controls of 200 and spacing 8 leaves 700 - 200 - 6 - 16 = 478.
    const float cw = std::max(100.0f, avail.x - w.controlsWidth - 6.0f - 2.0f * style.ItemSpacing.x);
    const float ch = std::max(100.0f, avail.y);

    const std::string canvasId = "##paint_canvas_" + std::to_string(index);
    ImGui::InvisibleButton(canvasId.c_str(), ImVec2(cw, ch),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImVec2 cmin = ImGui::GetItemRectMin(), cmax = ImGui::GetItemRectMax();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(cmin, cmax, true);
    const bool backdrop = w.backdropTexture != 0;
    if (backdrop)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(w.backdropTexture)), cmin, cmax, ImVec2(0, 1),
                     ImVec2(1, 0));
    else
        dl->AddRectFilled(cmin, cmax, IM_COL32(25, 51, 76, 255));

    // Q and S are the mask's top left and bottom right corners on screen, and may lie far outside
    // the canvas.
    const ImVec2 Q(cmin.x + (0.0f - w.panX) * w.zoom, cmin.y + (0.0f - w.panY) * w.zoom);
    const ImVec2 S(cmin.x + (static_cast<float>(mask.width) - w.panX) * w.zoom,
                   cmin.y + (static_cast<float>(mask.height) - w.panY) * w.zoom);
    const unsigned maskTexture = backdrop ? (w.overlayTexture != 0 ? w.overlayTexture : w.greyTexture) : w.greyTexture;
    const ImVec2 o0(std::max(Q.x, cmin.x), std::max(Q.y, cmin.y));
    const ImVec2 o1(std::min(S.x, cmax.x), std::min(S.y, cmax.y));
    if (maskTexture != 0 && o0.x < o1.x && o0.y < o1.y) {
        // Only the visible part is drawn, with matching texture coordinates. If Q.x is 80, S.x is
        // 1104 and the canvas spans 100 to 600, u runs from 20/1024 to 520/1024.
        const ImVec2 uv0((o0.x - Q.x) / (S.x - Q.x), (o0.y - Q.y) / (S.y - Q.y));
        const ImVec2 uv1((o1.x - Q.x) / (S.x - Q.x), (o1.y - Q.y) / (S.y - Q.y));
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(maskTexture)), o0, o1, uv0, uv1);
    }
    dl->AddRect(Q, S, IM_COL32(255, 255, 255, 200), 0.0f, 0, 2.0f);

    if (viewCamera_ && W > 0 && H > 0) {
        const glm::vec3 eye = viewCamera_->position();
        const glm::vec3 f = viewCamera_->forward();
        const float fw = static_cast<float>(W), fh = static_cast<float>(H);
        // The world is centred on the origin, so half its size is added before scaling to mask
        // cells. In a 2048 wide world with a 1024 wide mask, a camera at x = 0 lands on cell 512.
        const ImVec2 pos(
            cmin.x + ((fw * 0.5f + eye.x) * (static_cast<float>(mask.width) / fw) - w.panX) * w.zoom,
            cmin.y + ((fh * 0.5f + eye.z) * (static_cast<float>(mask.height) / fh) - w.panY) * w.zoom);
        drawViewCone(dl, pos, ImVec2(f.x, f.z), fullViewAngleOf(*viewCamera_, viewAspect_), cmin, cmax, 10.0f);
    }
    if (hovered)
        dl->AddCircle(io.MousePos, paramOr(node.params, "_brushSize", 4.0f) * w.zoom, IM_COL32(255, 255, 0, 180), 32,
                      1.5f);
    dl->PopClipRect();

    // Wheel: Ctrl zooms about the mouse, otherwise the brush size steps.
    const float s = io.MouseWheel;
    if (hovered && s != 0.0f) {
        if (io.KeyCtrl) {
            const float zOld = w.zoom;
            const float zNew = std::clamp(s > 0.0f ? zOld * 1.15f : zOld * 0.86956525f, kMinZoom, kMaxZoom);
            const float mx = io.MousePos.x - cmin.x, my = io.MousePos.y - cmin.y;
            // Keeps the cell under the mouse in place. With pan 0 and the mouse at 230, zooming
            // from 1 to 1.15 adds 230 - 200 = 30, and 200 + 30 is again cell 230. At a zoom limit
            // both terms cancel and the pan stays.
            w.panX += mx / zOld - mx / zNew;
            w.panY += my / zOld - my / zNew;
            w.zoom = zNew;
        } else {
            float& size = node.params["_brushSize"];
            // Steps by a tenth of the size but at least 1: from 4 to 5, from 100 to 110.
            const float step = std::max(1.0f, static_cast<float>(std::lround(size * 0.1f)));
            size = std::clamp(s > 0.0f ? size + step : size - step, kMinBrush, kMaxBrush);
        }
    }

    // Tests active, not hovered, so a pan goes on when the mouse leaves the canvas. Dividing by
    // the zoom makes the image follow the pointer exactly.
    if (active && ImGui::IsMouseDown(ImGuiMouseButton_Middle)) {
        w.panX -= io.MouseDelta.x / w.zoom;
        w.panY -= io.MouseDelta.y / w.zoom;
    }

    const float brushSize = paramOr(node.params, "_brushSize", 4.0f);
    const float brushValue = paramOr(node.params, "_brushValue", 0.3f);
    const float typeValue = paramOr(node.params, "_brushType", 0.0f);
    // Converting a NaN or a huge float to int is undefined; both fail this comparison and give
    // type 0.
    const int brushType = std::fabs(typeValue) < 1e9f ? static_cast<int>(typeValue) : 0;
    const bool left = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const bool right = hovered && ImGui::IsMouseDown(ImGuiMouseButton_Right);
    // The stroke needs the mouse over the canvas, so leaving it ends the stroke as releasing the
    // button does. With both buttons held, painting wins, because left is passed as the add flag.
    if (left || right) {
        const float cx = (io.MousePos.x - cmin.x) / w.zoom + w.panX;
        const float cy = (io.MousePos.y - cmin.y) / w.zoom + w.panY;
        // One dab applies a tenth of the set strength. At 0.3 a flat dab adds 0.03, so an empty
        // cell needs 34 dabs to become full.
        const float strength = brushValue * 0.1f;
        if (w.stroking && w.lastStrokeX >= 0.0f) {
            for (const glm::vec2& p : maskStrokeStamps({w.lastStrokeX, w.lastStrokeY}, {cx, cy}, brushSize))
                stampMaskBrush(mask, p.x, p.y, brushSize, strength, brushType, left);
        } else {
            stampMaskBrush(mask, cx, cy, brushSize, strength, brushType, left);
        }
        w.lastStrokeX = cx;
        w.lastStrokeY = cy;
        w.stroking = true;
        // The image calls above only recorded texture names, so this upload still shows in the
        // current frame.
        uploadMaskGrey(w.greyTexture, mask);
        uploadMaskOverlay(w.overlayTexture, mask);
    } else {
        if (w.stroking) {
            // Runs once, in the first frame after the stroke. The version must change with the
            // pixels, because the other parameters do not show that the mask differs.
            node.params["_paintVersion"] += 1.0f;
            w.changed = true;
        }
        w.stroking = false;
        // A negative x marks that there is no previous point, so the next stroke starts with a
        // single dab instead of a line from the old end.
        w.lastStrokeX = w.lastStrokeY = -1.0f;
    }

    ImGui::SameLine();
    const std::string splitId = "##mask_resize_" + std::to_string(index);
    ImGui::InvisibleButton(splitId.c_str(), ImVec2(6.0f, ch));
    const bool splitActive = ImGui::IsItemActive();
    const bool splitHovered = ImGui::IsItemHovered();
    // The controls lie to the right of the splitter, so dragging right makes them narrower.
    if (splitActive) w.controlsWidth = std::clamp(w.controlsWidth - io.MouseDelta.x, 120.0f, 400.0f);
    if (splitHovered || splitActive) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    dl->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                      splitHovered || splitActive ? IM_COL32(100, 100, 100, 255) : IM_COL32(60, 60, 60, 255));

    ImGui::SameLine();
    const std::string controlsId = "DrawControls_" + std::to_string(index);
    if (ImGui::BeginChild(controlsId.c_str(), ImVec2(w.controlsWidth, 0.0f), true)) {
        // The fields leave room for their longest label.
        ImGui::PushItemWidth(-labelRoom({"Strength"}));
        ImGui::TextUnformatted("Brush Settings");
        ImGui::Separator();
        int size = static_cast<int>(std::clamp(brushSize, kMinBrush, kMaxBrush));
        // The brush values were read before painting, so a change made here takes effect from the
        // next frame.
        if (ImGui::SliderInt("Size", &size, 1, 1024, "%d", ImGuiSliderFlags_AlwaysClamp)) node.params["_brushSize"] = static_cast<float>(size);
        float value = brushValue;
        if (ImGui::SliderFloat("Strength", &value, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp)) node.params["_brushValue"] = value;
        const char* types[] = {"Flat", "Linear", "Sin"};
        int type = std::clamp(brushType, 0, 2);
        if (ImGui::Combo("Type", &type, types, 3)) node.params["_brushType"] = static_cast<float>(type);
        ImGui::Spacing();
        ImGui::Separator();
        for (const char* line : {"LMB: Paint", "RMB: Erase", "MMB: Pan", "Scroll: Brush size", "Ctrl+Scroll: Zoom"})
            ImGui::TextUnformatted(line);
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Text("Canvas: %dx%d", mask.width, mask.height);
        ImGui::Text("Zoom: %.1fx", w.zoom);
        ImGui::Spacing();
        if (ImGui::Button("Clear", ImVec2(-1.0f, 0.0f))) {
            std::fill(mask.values.begin(), mask.values.end(), 0.0f);
            // Only the values are cleared here; the textures are uploaded at the start of the
            // window's next draw. As after a stroke, the version and the change flag must both be
            // set.
            w.texturesDirty = true;
            node.params["_paintVersion"] += 1.0f;
            w.changed = true;
        }
        ImGui::PopItemWidth();
    }
    // Unlike most Begin and End pairs, EndChild is required whatever BeginChild returned.
    ImGui::EndChild();

    // The comparison must come before the new canvas size is stored below, or a resize would go
    // unnoticed. The backdrop is redrawn by the next renderMaskPreviews.
    if (w.zoom != w.lastZoom || w.panX != w.lastPanX || w.panY != w.lastPanY || cw != w.canvasWidth ||
        ch != w.canvasHeight) {
        w.previewDirty = true;
        w.lastZoom = w.zoom;
        w.lastPanX = w.panX;
        w.lastPanY = w.panY;
    }
    w.canvasWidth = cw;
    w.canvasHeight = ch;
    ImGui::End();
}

}  // namespace orvane
