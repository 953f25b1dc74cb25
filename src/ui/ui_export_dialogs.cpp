// The "Export as Brush" modal: bit depth, pixel size kept to the world's
// aspect, and the file to write. It only collects the choice; the update
// takes the request and runs the export.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "platform/file_dialog.h"
#include "ui/ui_manager.h"

namespace orvane {

std::optional<BrushExportRequest> UIManager::takeBrushExportRequest() {
    std::optional<BrushExportRequest> r = std::move(pendingBrushRequest_);
    pendingBrushRequest_.reset();
    return r;
}

void UIManager::drawBrushExportDialog() {
    if (!brushDialogOpen_) return;
    const char* title = "Export as Brush";
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(320.0f, 0.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(title, &brushDialogOpen_, ImGuiWindowFlags_AlwaysAutoResize)) return;

    const char* formats[] = {"PNG 8-bit", "PNG 16-bit"};
    brushFormat_ = std::clamp(brushFormat_, 0, 1);
    ImGui::Combo("Format", &brushFormat_, formats, 2);

    ImGui::Separator();
    ImGui::TextUnformatted("Output Size");
    // The text field inside an integer field, by its label.
    const auto textId = [](const char* label) {
        ImGui::PushID(label);
        const ImGuiID id = ImGui::GetID("");
        ImGui::PopID();
        return id;
    };
    const char* labels[2] = {"Width", "Height"};
    int* values[2] = {&brushWidth_, &brushHeight_};
    for (int field = 0; field < 2; ++field) {
        if (brushRefocusField_ == field) {
            ImGui::SetKeyboardFocusHere();
            brushRefocusField_ = -1;
        }
        ImGui::InputInt(labels[field], values[field], 1, 100);
        if (!ImGui::IsItemDeactivatedAfterEdit()) continue;
        int& own = *values[field];
        own = std::max(1, own);
        if (field == 0)
            brushHeight_ = brushHeightForWidth(own, brushAspect_);
        else
            brushWidth_ = brushWidthForHeight(own, brushAspect_);
        // The click that ended this edit may have just activated the other
        // field on its old value, which it would write back over the linked
        // one (and link that back here): it is activated again on the new
        // value instead.
        const int other = 1 - field;
        if (ImGui::GetActiveID() == textId(labels[other])) {
            ImGui::ClearActiveID();
            brushRefocusField_ = other;
        }
    }

    ImGui::Separator();
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (ImGui::Button("Export", ImVec2(w, 0.0f))) {
        char* out = nullptr;
        const filedialog::Result r = filedialog::saveDialog(&out, {"PNG Images", "png"}, "", "heightmap.png");
        if (r == filedialog::Result::Okay && out) {
            BrushExportRequest req;
            req.path = brushExportPath(out);
            // A size still being typed when Export is pressed never reaches
            // the exporter below 1.
            req.width = std::max(1, brushWidth_);
            req.height = std::max(1, brushHeight_);
            req.sixteenBit = brushFormat_ == 1;
            pendingBrushRequest_ = std::move(req);
            brushDialogOpen_ = false;
            ImGui::CloseCurrentPopup();
        }
        if (out) filedialog::freePath(out);
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(w, 0.0f))) {
        brushDialogOpen_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace orvane
