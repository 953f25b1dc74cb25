// The Terrain node's material list: one terrain type and one upper bound per
// material, bounds kept ascending, stored under numbered keys of the node's
// params.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/ui_manager.h"
#include "worldpainter/wp_types.h"

namespace orvane {

namespace {

float valueOr(const ParamMap& params, const std::string& key, float fallback) {
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

// A hand-edited count may be anything, NaN included.
int usableCount(float stored) {
    // The test is negated so that NaN, which fails every comparison, also ends at 1. Bounding the
    // value before the cast keeps it within int range; a stored 2.7 gives 2.
    if (!(stored >= 1.0f)) return 1;
    if (stored >= static_cast<float>(kMaxMaterials)) return kMaxMaterials;
    return static_cast<int>(stored);
}

// NaN, infinities and magnitudes of 2e9 or more become 0, because casting a float outside int
// range is undefined. Other values lose their fraction.
int ordinalOf(float stored) {
    if (!(std::fabs(stored) < 2e9f)) return 0;
    return static_cast<int>(stored);
}

}  // namespace

// The count is read once and holds for the whole call. Rows write their own edits as they are
// drawn, while adding and removing wait until the loop has ended, since both renumber or extend
// the keys the loop walks. Filling in missing keys does not raise paramsChanged_.
void UIManager::drawMaterialList(ParamMap& params) {
    if (!params.count("MaterialCount")) params["MaterialCount"] = 1.0f;
    if (!params.count("Mat0_Min")) params["Mat0_Min"] = 0.0f;
    const int count = usableCount(params["MaterialCount"]);

    // The older single-material form.
    if (!params.count(materialTerrainKey(0))) {
        // Runs only while material 0 has no terrain key. The old keys are erased once moved, and
        // Threshold replaces the Mat0_Min default set above.
        auto terrain = params.find("Terrain");
        if (terrain != params.end()) {
            params[materialTerrainKey(0)] = terrain->second;
            params.erase(terrain);
            auto threshold = params.find("Threshold");
            if (threshold != params.end()) {
                params["Mat0_Min"] = threshold->second;
                params.erase(threshold);
            }
        } else {
            params[materialTerrainKey(0)] = 0.0f;
        }
    }
    if (!params.count(materialMaxKey(0))) params[materialMaxKey(0)] = 1.0f;

    const std::vector<TerrainTypeInfo>& types = terrainTypeList;
    int removeIndex = -1;
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        const std::string terrainKey = materialTerrainKey(i);
        const std::string maxKey = materialMaxKey(i);
        if (!params.count(terrainKey))
            params[terrainKey] = types.empty() ? 0.0f : static_cast<float>(types.front().ordinal);
        if (!params.count(maxKey)) params[maxKey] = 1.0f;

        const float low = materialMin(params, i);
        // Read only now, because dragging the previous row's Max may have just pushed this bound
        // up.
        float max = params[maxKey];

        ImGui::Separator();
        ImGui::Spacing();

        int sel = terrainIndexForOrdinal(types, ordinalOf(params[terrainKey]));
        // An ordinal that is not in the list shows the first type, but the stored value stays
        // until the user picks another. With an empty list, index 0 is invalid too, hence the
        // empty() tests before each use of sel.
        if (sel < 0) sel = 0;

        // Measured before the swatch moves the cursor, so the remove button lines up at the right
        // edge.
        const float rowWidth = ImGui::GetContentRegionAvail().x;
        if (!types.empty()) {
            const uint32_t c = types[static_cast<size_t>(sel)].rgb;
            // Unpacks 0xRRGGBB into 0..1 channels: 0xFF8000 gives 1.0, 0.502, 0.0.
            const ImVec4 col(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                             static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
            ImGui::ColorButton("##swatch", col, ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                               ImVec2(14.0f, 14.0f));
            ImGui::SameLine();
        }
        ImGui::Text("Material %d", i + 1);
        if (count >= 2) {
            ImGui::SameLine(rowWidth - 20.0f);
            if (ImGui::SmallButton("X")) removeIndex = i;
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Remove material");
        }

        if (types.empty()) {
            ImGui::TextUnformatted("Terrain");
            ImGui::TextDisabled("Not available");
        } else {
            ImGui::TextUnformatted("Terrain");
            ImGui::SetNextItemWidth(-1.0f);
            if (ImGui::BeginCombo("##terrain", types[static_cast<size_t>(sel)].name.c_str())) {
                for (size_t t = 0; t < types.size(); ++t) {
                    const bool current = static_cast<int>(t) == sel;
                    ImGui::PushID(static_cast<int>(t));
                    if (ImGui::Selectable(types[t].name.c_str(), current)) {
                        params[terrainKey] = static_cast<float>(types[t].ordinal);
                        paramsChanged_ = true;
                    }
                    if (current) ImGui::SetItemDefaultFocus();
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        }

        // Only the first material has a stored lower bound, so later rows show theirs as plain
        // text.
        if (i > 0) {
            ImGui::Text("Min: %.3f", low);
        } else {
            ImGui::TextUnformatted("Min");
            ImGui::SetNextItemWidth(-1.0f);
            float v = params["Mat0_Min"];
            // A value typed with Ctrl+click can leave the drag range, so it is clamped again on
            // writing: with max 0.4, typing 0.7 stores 0.399. The inner std::max keeps the clamp
            // limits in order when max is below 0.001.
            if (ImGui::DragFloat("##min", &v, dragSpeedFactor_ * 0.005f, 0.0f, max - 0.001f, "%.3f"))
                params["Mat0_Min"] = std::clamp(v, 0.0f, std::max(0.0f, max - 0.001f));
            if (ImGui::IsItemActive()) valueDragging_ = true;
            if (ImGui::IsItemDeactivatedAfterEdit()) paramsChanged_ = true;
        }

        ImGui::TextUnformatted("Max");
        ImGui::SetNextItemWidth(-1.0f);
        if (ImGui::DragFloat("##max", &max, dragSpeedFactor_ * 0.005f, low + 0.001f, 1.0f, "%.3f",
                             ImGuiSliderFlags_AlwaysClamp)) {
            max = std::max(low + 0.001f, max);
            params[maxKey] = max;
            if (i + 1 < count) {
                // A bound dragged up to its neighbour pushes it along: 0.6 against a next bound of
                // 0.5 makes that one 0.601.
                const float next = valueOr(params, materialMaxKey(i + 1), 1.0f);
                if (max >= next) params[materialMaxKey(i + 1)] = max + 0.001f;
            }
        }
        if (ImGui::IsItemActive()) valueDragging_ = true;
        if (ImGui::IsItemDeactivatedAfterEdit()) paramsChanged_ = true;
        ImGui::Spacing();
        ImGui::PopID();
    }

    ImGui::Separator();
    ImGui::Spacing();
    ImGui::BeginDisabled(count >= kMaxMaterials);
    if (ImGui::Button("+ Add Material", ImVec2(-1.0f, 0.0f)) && count < kMaxMaterials) {
        // Splits the last range in half. With a last range of 0.4 to 1.0, the old material ends at
        // 0.7 and the new one at 1.0, so lastMax must be read before it is overwritten.
        const float lastMax = valueOr(params, materialMaxKey(count - 1), 1.0f);
        const float lastLow = materialMin(params, count - 1);
        params[materialMaxKey(count - 1)] = (lastLow + lastMax) * 0.5f;
        params[materialTerrainKey(count)] = 0.0f;
        params[materialMaxKey(count)] = lastMax;
        params["MaterialCount"] = static_cast<float>(count + 1);
        paramsChanged_ = true;
    }
    ImGui::EndDisabled();

    if (removeIndex >= 0 && count >= 2) {
        const int r = removeIndex;
        // The material before the removed one takes over its range, and this must happen before
        // the shift overwrites key r. Bounds 0.3, 0.6, 1.0 without the middle one become 0.6, 1.0.
        // When the first is removed, Mat0_Min stays and the next material starts there.
        if (r > 0) params[materialMaxKey(r - 1)] = valueOr(params, materialMaxKey(r), 1.0f);
        for (int j = r; j <= count - 2; ++j) {
            params[materialTerrainKey(j)] = valueOr(params, materialTerrainKey(j + 1), 0.0f);
            params[materialMaxKey(j)] = valueOr(params, materialMaxKey(j + 1), 1.0f);
        }
        params.erase(materialTerrainKey(count - 1));
        params.erase(materialMaxKey(count - 1));
        params["MaterialCount"] = static_cast<float>(count - 1);
        paramsChanged_ = true;
    }
}

}  // namespace orvane
