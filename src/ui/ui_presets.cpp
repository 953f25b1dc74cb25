// The preset bar at the top of the Properties panel and its two
// confirmation modals.
#include <imgui.h>

#include <cstring>
#include <optional>
#include <string>

#include "graph/presets/preset_file.h"
#include "ui/ui_manager.h"

namespace orvane {

namespace {

const ImVec4 kDeleteColor(0.6f, 0.1f, 0.1f, 1.0f);
const ImVec4 kDeleteHoveredColor(0.8f, 0.2f, 0.2f, 1.0f);

// Compares names exactly and returns the first match, or -1. Used after a save, when the place of
// the entry in the list is not known.
int indexOfName(const std::vector<PresetEntry>& presets, const char* name) {
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name) return static_cast<int>(i);
    return -1;
}

// The question before a save of `name` replaces the file it maps to. Names
// that differ only in letters beyond ASCII, or in case and punctuation,
// share one file: then the preset that will be lost is named.
std::string overwriteQuestion(const std::string& name, const std::optional<std::string>& stored,
                              const std::string& file) {
    // Without a stored name the file itself is named. Stored "Dunes A" and new "Dunes A" asks
    // about the existing preset; stored "Dunes A" and new "dunes a" names both, since the first is
    // the one that goes.
    if (!stored) return "File '" + file + "' holds no preset and will be replaced by '" + name + "'. Overwrite?";
    if (*stored == name) return "Preset '" + name + "' already exists. Overwrite?";
    return "Preset '" + *stored + "' will be replaced by '" + name + "'. Overwrite?";
}

const ImVec4 kErrorTextColor(1.0f, 0.4f, 0.4f, 1.0f);

// Called in each frame the modal is wanted, right before BeginPopupModal, because the position
// applies to the next window. The popup is opened only if it is not open already, and centred only
// on appearing, so the user can move it afterwards.
void beginCentredModal(const char* name) {
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
}

}  // namespace

// Uses find so that asking about a node creates no entry. Null means that the preset bar has not
// yet made one for it.
const PresetSelection* UIManager::presetSelection(uint64_t nodeId) const {
    auto it = presetSelections_.find(nodeId);
    return it == presetSelections_.end() ? nullptr : &it->second;
}

// Keeps the values the node had when it last agreed with its preset. Call it only after a load or
// save has succeeded, because drawPresetBar compares against it to enable "Save".
void UIManager::takePresetSnapshot(PresetSelection& selection, const GraphNode& node) {
    selection.paramsSnapshot = node.params;
    selection.curveSnapshot = node.curveParams;
}

// Clears the old message first, so a later success also removes it. Call it straight after the
// write, while lastWriteError() still speaks of that write.
void UIManager::notePresetSave(bool saved, const std::string& name) {
    presetSaveError_.clear();
    if (!saved) presetSaveError_ = "Preset '" + name + "' not saved: " + presetStore_.lastWriteError();
}

// Handles choice, save and naming for one node. Deleting and overwriting are only requested here:
// the bar fills the delete or overwrite fields, and the modals carry the work out. The preset list
// belongs to the store and is fetched again after a write.
void UIManager::drawPresetBar(int typeId, GraphNode& node) {
    const std::vector<PresetEntry>* presets = &presetStore_.presetsFor(typeId);

    // When another node is shown, a half-typed name and an error meant for the previous one are
    // dropped.
    if (node.id != presetBarNodeId_) {
        presetBarNodeId_ = node.id;
        saveAsOpen_ = false;
        presetName_[0] = '\0';
        presetSaveError_.clear();
    }

    PresetSelection& sel = presetSelections_[node.id];
    // The list may have become shorter since the choice was made. With three presets left, a
    // stored index of 3 falls back to -1, shown as "---".
    if (sel.presetIndex >= static_cast<int>(presets->size())) sel.presetIndex = -1;
    const char* preview = sel.presetIndex < 0 ? "---" : (*presets)[static_cast<size_t>(sel.presetIndex)].name.c_str();

    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo("##preset", preview)) {
        // Only detaches the node from its preset; its parameters and curves stay as they are.
        if (ImGui::Selectable("---", sel.presetIndex < 0)) {
            sel.presetIndex = -1;
            sel.paramsSnapshot.clear();
            sel.curveSnapshot.clear();
        }
        for (size_t i = 0; i < presets->size(); ++i) {
            const bool current = static_cast<int>(i) == sel.presetIndex;
            // The index serves as id, so entries with equal names remain separate items.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable((*presets)[i].name.c_str(), current)) {
                sel.presetIndex = static_cast<int>(i);
                if (presetStore_.loadPreset(typeId, static_cast<int>(i), node.params, &node.curveParams)) {
                    // loadPreset writes straight into the node's maps, so the snapshot has to
                    // follow it; taken earlier, it would make the preset look modified at once.
                    takePresetSnapshot(sel, node);
                    paramsChanged_ = true;
                }
            }
            if (current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }

    const bool valid = sel.presetIndex >= 0 && sel.presetIndex < static_cast<int>(presets->size());
    const bool modified =
        valid && !paramsMatchSnapshot(node.params, sel.paramsSnapshot, node.curveParams, sel.curveSnapshot);

    // The three buttons share the width, less two gaps, in proportion to their captions. Captions
    // of 30, 50 and 40 over 240 pixels give 60, 100 and 80; the last takes the remainder, so
    // rounding leaves no gap.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x - 2.0f * spacing;
    const float tS = ImGui::CalcTextSize("Save").x;
    const float tA = ImGui::CalcTextSize("Save As").x;
    const float tD = ImGui::CalcTextSize("Delete").x;
    const float total = tS + tA + tD;
    const float wS = tS / total * avail;
    const float wA = tA / total * avail;
    const float wD = avail - wS - wA;

    ImGui::BeginDisabled(!modified);
    if (ImGui::Button("Save", ImVec2(wS, 0.0f)) && valid) {
        // Copied before the update, because the message afterwards still needs the name and the
        // list may have been changed by then.
        const std::string name = (*presets)[static_cast<size_t>(sel.presetIndex)].name;
        const bool saved = presetStore_.updatePreset(typeId, sel.presetIndex, node.params, &node.curveParams);
        if (saved) takePresetSnapshot(sel, node);
        notePresetSave(saved, name);
        presets = &presetStore_.presetsFor(typeId);
    }
    ImGui::EndDisabled();

    ImGui::SameLine();
    if (ImGui::Button("Save As", ImVec2(wA, 0.0f))) {
        saveAsOpen_ = !saveAsOpen_;
        presetName_[0] = '\0';
    }

    ImGui::SameLine();
    ImGui::BeginDisabled(!valid);
    ImGui::PushStyleColor(ImGuiCol_Button, kDeleteColor);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kDeleteHoveredColor);
    // Stores type, index, name and node id, as the modal is answered in a later frame, when
    // another node may be selected.
    if (ImGui::Button("Delete", ImVec2(wD, 0.0f)) && valid) {
        deleteType_ = typeId;
        deleteIndex_ = sel.presetIndex;
        deleteName_ = (*presets)[static_cast<size_t>(sel.presetIndex)].name;
        deleteNodeId_ = node.id;
        deleteConfirmOpen_ = true;
    }
    ImGui::PopStyleColor(2);
    ImGui::EndDisabled();

    if (saveAsOpen_) {
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 70.0f);
        // With this flag the field returns true only on Enter, so typing alone starts no save.
        const bool enter = ImGui::InputText("##presetname", presetName_, kPresetNameSize,
                                            ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        const bool empty = presetName_[0] == '\0';
        ImGui::BeginDisabled(empty);
        const bool ok = ImGui::Button("OK", ImVec2(60.0f, 0.0f));
        ImGui::EndDisabled();
        // The disabled button does not stop Enter in the text field, so an empty name is tested
        // here too.
        if ((ok || enter) && !empty) {
            const std::string name = presetName_;
            if (presetStore_.presetExists(typeId, name)) {
                // presetName_ and the open name field are left alone: the modal takes the name
                // from that buffer when the user confirms.
                overwriteType_ = typeId;
                overwriteNodeId_ = node.id;
                overwriteQuestion_ = overwriteQuestion(name, presetStore_.storedName(typeId, name),
                                                       sanitizePresetName(name) + ".json");
                overwriteConfirmOpen_ = true;
            } else {
                const bool saved = presetStore_.savePreset(typeId, name, node.params, &node.curveParams, false);
                notePresetSave(saved, name);
                if (saved) {
                    presets = &presetStore_.presetsFor(typeId);
                    // The lookup reads presetName_, so the buffer may only be cleared after it.
                    const int found = indexOfName(*presets, presetName_);
                    if (found >= 0) sel.presetIndex = found;
                    takePresetSnapshot(sel, node);
                    saveAsOpen_ = false;
                    presetName_[0] = '\0';
                }
            }
        }
    }

    // The message stays until the next save attempt or until another node is shown.
    if (!presetSaveError_.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, kErrorTextColor);
        ImGui::TextWrapped("%s", presetSaveError_.c_str());
        ImGui::PopStyleColor();
    }

    ImGui::Separator();
    ImGui::Spacing();
}

// Deletes by the type and index recorded when "Delete" was pressed. The title bar's close button
// clears deleteConfirmOpen_ through the pointer given to BeginPopupModal.
void UIManager::drawDeletePresetConfirm() {
    beginCentredModal("Delete Preset");
    // EndPopup may only follow a BeginPopupModal that returned true, hence the direct return.
    if (!ImGui::BeginPopupModal("Delete Preset", &deleteConfirmOpen_, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("Delete preset '%s'?", deleteName_.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    ImGui::PushStyleColor(ImGuiCol_Button, kDeleteColor);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kDeleteHoveredColor);
    const bool del = ImGui::Button("Delete", ImVec2(w, 0.0f));
    ImGui::PopStyleColor(2);
    if (del) {
        presetStore_.deletePreset(deleteType_, deleteIndex_);
        // Whether or not the file went away, the list no longer matches the
        // old index.
        PresetSelection& sel = presetSelections_[deleteNodeId_];
        // Drops the recorded node's link to the preset and its snapshots; its parameters are not
        // touched.
        sel = PresetSelection{};
        deleteConfirmOpen_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(w, 0.0f))) {
        deleteConfirmOpen_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Shows the question prepared by drawPresetBar and, if confirmed, saves under the name still in
// presetName_. What gets written is the node as it is at that moment, not as it was when the
// question was raised.
void UIManager::drawOverwritePresetConfirm() {
    beginCentredModal("Overwrite Preset");
    if (!ImGui::BeginPopupModal("Overwrite Preset", &overwriteConfirmOpen_, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted(overwriteQuestion_.c_str());
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (ImGui::Button("Overwrite", ImVec2(w, 0.0f))) {
        // The node is looked up by id because it may have gone since the question was raised. In
        // that case nothing is saved and the modal just closes.
        if (GraphNode* node = graph.findNode(overwriteNodeId_)) {
            const bool saved =
                presetStore_.savePreset(overwriteType_, presetName_, node->params, &node->curveParams, true);
            notePresetSave(saved, presetName_);
            if (saved) {
                PresetSelection& sel = presetSelections_[node->id];
                const int found = indexOfName(presetStore_.presetsFor(overwriteType_), presetName_);
                if (found >= 0) sel.presetIndex = found;
                takePresetSnapshot(sel, *node);
                saveAsOpen_ = false;
                presetName_[0] = '\0';
            }
        }
        // Closes after a failed save as well. The error then appears in the preset bar, where the
        // name is still in its field for another try.
        overwriteConfirmOpen_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(w, 0.0f))) {
        // The name field stays open with its text, so the user can choose a different name.
        overwriteConfirmOpen_ = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace orvane
