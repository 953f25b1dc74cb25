#pragma once
// Drives a UIManager in the headless ImGui harness: frames, item lookup by
// ImGui id (found by hovering, so the test also proves the item is where the
// user would reach it), clicks and drags.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/file_dialog.h"
#include "support/imgui_harness.h"
#include "ui/ui_manager.h"

namespace orvane::test {

class UiDriver {
public:
    explicit UiDriver(int width = 1920, int height = 1080) : h(static_cast<float>(width), static_cast<float>(height)), W(width), H(height) {
        filedialog::setHandler([this](const filedialog::Request& r, std::string& path) {
            requests.push_back(r);
            if (dialogAnswer.empty()) return filedialog::Result::Cancel;
            path = dialogAnswer;
            return filedialog::Result::Okay;
        });
        ui.init(nullptr);
        frame();
        frame();
    }
    ~UiDriver() {
        ui.shutdown();
        filedialog::setHandler({});
    }

    ImGuiHarness h;  // outlives the UIManager
    UIManager ui;
    int W, H;
    // When set, drawn instead of UIManager::draw.
    std::function<void()> body;
    std::string dialogAnswer;  // empty: the dialog is cancelled
    std::vector<filedialog::Request> requests;

    void frame() {
        h.newFrame();
        if (body)
            body();
        else
            ui.draw(W, H);
        ui.endFrame();
        h.endFrame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    static ImGuiID idIn(const char* window, std::initializer_list<std::string> path) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return 0;
        ImGuiID seed = w->ID;
        for (const std::string& p : path) seed = ImHashStr(p.c_str(), 0, seed);
        return seed;
    }
    // One step of an id path: a text label or an integer id scope.
    struct IdPart {
        IdPart(const char* t) : text(t) {}
        IdPart(std::string t) : text(std::move(t)) {}
        IdPart(int n) : number(n), isNumber(true) {}
        std::string text;
        int number = 0;
        bool isNumber = false;
    };
    static ImGuiID idPath(const char* window, std::initializer_list<IdPart> path) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return 0;
        ImGuiID seed = w->ID;
        for (const IdPart& p : path)
            seed = p.isNumber ? ImHashData(&p.number, sizeof p.number, seed) : ImHashStr(p.text.c_str(), 0, seed);
        return seed;
    }
    static ImRect windowRect(const char* window) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w ? w->Rect() : ImRect();
    }

    // Auto-sized windows and popups take a few frames to reach their size.
    ImRect settledRect(const char* window) {
        ImRect last = windowRect(window);
        for (int i = 0; i < 6; ++i) {
            frame();
            const ImRect now = windowRect(window);
            if (i >= 1 && now.Min.x == last.Min.x && now.Min.y == last.Min.y && now.Max.x == last.Max.x &&
                now.Max.y == last.Max.y)
                break;
            last = now;
        }
        return last;
    }

    ImGuiID hoveredAt(ImVec2 p) {
        h.mouseMove(p.x, p.y);
        frame();
        return GImGui->HoveredId;
    }

    // Scans the window, columns first, for the point where the item is hovered.
    std::optional<ImVec2> find(const char* window, ImGuiID id, std::initializer_list<float> columns = {15, 60, 150, 280}) {
        const ImRect r = settledRect(window);
        if (id == 0 || r.GetWidth() <= 0) return std::nullopt;
        for (float cx : columns) {
            if (cx >= r.GetWidth()) continue;
            for (float y = r.Min.y + 1; y < r.Max.y; y += 3) {
                const ImVec2 p(r.Min.x + cx, y);
                if (hoveredAt(p) == id) return p;
            }
        }
        return std::nullopt;
    }
    // Scans one row of the window from left to right.
    std::optional<ImVec2> findInRow(const char* window, ImGuiID id, float rowY) {
        const ImRect r = settledRect(window);
        for (float x = r.Min.x + 1; x < r.Max.x; x += 3) {
            const ImVec2 p(x, rowY);
            if (hoveredAt(p) == id) return p;
        }
        return std::nullopt;
    }

    void click(ImVec2 p, int button = 0) {
        h.mouseMove(p.x, p.y);
        frame();
        h.mouseDown(button);
        frame();
        h.mouseUp(button);
        frame();
    }
    // Ctrl+click turns a drag field into a text field: type `text` into it
    // and commit with Enter, as a user would.
    void typeIntoField(ImVec2 p, const std::string& text) {
        h.setCtrl(true);
        click(p);
        h.setCtrl(false);
        for (char c : text) h.typeChar(static_cast<unsigned char>(c));
        frame();
        h.keyDown(ImGuiKey_Enter);
        frame();
        h.keyUp(ImGuiKey_Enter);
        frames(2);
    }
    // Press at `from`, move in steps to `to`, keep the button down.
    void press(ImVec2 from, int button = 0) {
        h.mouseMove(from.x, from.y);
        frame();
        h.mouseDown(button);
        frame();
    }
    void moveTo(ImVec2 from, ImVec2 to, int steps = 8) {
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / steps;
            h.mouseMove(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            frame();
        }
    }
    void release(int button = 0) {
        h.mouseUp(button);
        frame();
    }
    void drag(ImVec2 from, ImVec2 to, int steps = 8) {
        press(from);
        moveTo(from, to, steps);
        release();
    }
};

}  // namespace orvane::test
