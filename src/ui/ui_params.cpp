// Parameter widgets of the Properties panel and the curve editor.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "graph/node_registry.h"
#include "nodes/heightmap_data.h"
#include "nodes/heightmap_loader.h"
#include "platform/file_dialog.h"
#include "platform/wide_path.h"
#include "ui/model/curve.h"
#include "ui/ui_manager.h"

namespace orvane {

namespace {

// A size taken from an image is held inside the range its parameter
// declares, like any value typed into the field.
float clampToDeclaration(const std::vector<ParamDesc>& descs, const std::string& key, float value) {
    // The first descriptor with the key decides. An image 5000 wide against a declared range of 1
    // to 4096 gives 4096; a range whose minimum is not below its maximum sets no limit, and an
    // undeclared key leaves the value as it is.
    for (const ParamDesc& d : descs) {
        if (d.key != key) continue;
        if (d.minValue < d.maxValue) return std::clamp(value, d.minValue, d.maxValue);
        break;
    }
    return value;
}

// Stored values may come from a preset file: NaN or one beyond int's range
// would make the conversion undefined. NaN reads as 0.
int storedInt(float v) {
    // NaN is the one value that differs from itself. It has to be caught before the clamp, which
    // would pass it through to the cast.
    if (!(v == v)) return 0;
    // The bound of 2.0e9 lies just inside a 32-bit int's limit of 2147483647, and a float holds it
    // exactly.
    return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
}

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

// Where a file dialog opens: the folder of the current file when it still
// exists, else the working folder (never the toolkit's "Recent" list).
std::string browseFolder(const std::string& currentFile) {
    // The error_code overloads report failure here instead of throwing out of the drawing code.
    std::error_code ec;
    if (!currentFile.empty()) {
        const std::filesystem::path folder = platform::pathFromUtf8(currentFile).parent_path();
        // A bare file name has an empty parent path and falls through to the working folder.
        if (!folder.empty() && std::filesystem::is_directory(folder, ec)) return platform::utf8FromPath(folder);
    }
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // current_path clears ec when it succeeds, so an error left by the directory test above does
    // not count here. If the working folder cannot be read, the result is an empty string.
    return ec ? std::string() : platform::utf8FromPath(here);
}

}  // namespace

// Wraps ImGui::DragFloat for the float parameters: scales the step by dragSpeedFactor_ and records
// in valueDragging_ that a value is being held. Equal limits, such as 0 and 0, mean no limits. The
// result is true in each frame that changes the value, not only at the end of a drag.
bool UIManager::dragFloat(const char* label, float* value, float speed, float minValue, float maxValue,
                          const char* format) {
    const bool changed = ImGui::DragFloat(label, value, speed * dragSpeedFactor_, minValue, maxValue, format, 0);
    // A value typed in (Ctrl+click) is not held by the drag's limits.
    if (changed && minValue < maxValue) *value = std::clamp(*value, minValue, maxValue);
    // Asks about the last item, so no other widget may be drawn between the drag field and this
    // line.
    if (ImGui::IsItemActive()) valueDragging_ = true;
    return changed;
}

// Draws one widget per descriptor, in declaration order. Edits go into the maps at once, so a drag
// is visible while it lasts; paramsChanged_ is raised for number fields only when the edit is
// finished. A null curveParams leaves curve parameters out.
void UIManager::drawParamWidgets(int typeId, ParamMap& params, StringParamMap& stringParams, CurveMap* curveParams) {
    const std::vector<ParamDesc> descs = nodeParamDescs(typeId);
    std::vector<std::string> hidden;
    // The hidden keys are worked out once, before the loop. An edit that hides or reveals another
    // parameter therefore shows on the next call.
    if (const INode* type = NodeRegistry::instance().find(typeId)) hidden = type->hiddenParams(params);

    std::string currentGroup;
    bool groupOpen = true;
    for (const ParamDesc& desc : descs) {
        if (std::find(hidden.begin(), hidden.end(), desc.key) != hidden.end()) continue;

        // A header is drawn whenever the group name changes, so descriptors of one group must be
        // declared together. Hidden parameters were skipped above, and a group with nothing else
        // in it gets no header.
        if (desc.group != currentGroup) {
            currentGroup = desc.group;
            if (!currentGroup.empty()) {
                ImGui::Spacing();
                groupOpen = ImGui::CollapsingHeader(currentGroup.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
            } else {
                groupOpen = true;
            }
        }
        // This and the skips below come before PushID; after it, a continue would leave ImGui's id
        // stack unbalanced.
        if (!groupOpen) continue;

        // Showing a panel never writes a parameter: a key the node lacks is
        // shown at its declared default and stored only when edited.
        const auto found = params.find(desc.key);
        const float stored = found != params.end() ? found->second : desc.defaultValue;

        // For ActionInput, standalone decides which keys appear: "Size X" and "Size Z" when it is
        // set, "Source" when it is not.
        if (typeId == ActionInput) {
            if (standalone && desc.key == "Source") continue;
            if (!standalone && (desc.key == "Size X" || desc.key == "Size Z")) continue;
        }

        ImGui::PushID(desc.key.c_str());
        // Remembered in a local because the widget may change the parameter in between;
        // EndDisabled must match what was begun, not the new value.
        bool disabled = false;
        if (typeId == ActionInput && desc.key == "Source" && storedInt(stored) == 0) {
            ImGui::BeginDisabled();
            disabled = true;
        }
        const std::string widgetId = "##" + desc.key;

        switch (desc.kind) {
            case ParamInt: {
                ImGui::TextUnformatted(desc.label.c_str());
                ImGui::SetNextItemWidth(-1.0f);
                int v = storedInt(stored);
                const int lo = static_cast<int>(desc.minValue), hi = static_cast<int>(desc.maxValue);
                if (ImGui::DragInt(widgetId.c_str(), &v, dragSpeedFactor_, lo, hi, "%d")) {
                    // A value typed in (Ctrl+click) is not held by the drag's
                    // limits; keep it inside the declared range like a drag.
                    if (lo < hi) v = std::clamp(v, lo, hi);
                    params[desc.key] = static_cast<float>(v);
                }
                // DragInt is called directly here, not through dragFloat, so the held state has to
                // be recorded separately.
                if (ImGui::IsItemActive()) valueDragging_ = true;
                // True once, when the field is released after a change. A drag over 50 frames
                // writes the parameter many times but raises the flag a single time.
                if (ImGui::IsItemDeactivatedAfterEdit()) paramsChanged_ = true;
                break;
            }
            case ParamFloat: {
                ImGui::TextUnformatted(desc.label.c_str());
                ImGui::SetNextItemWidth(-1.0f);
                float v = stored;
                // A declared range of 0 to 0 stands for no range. Clamping to it would force each
                // edit to 0, so the other branch stores the value as entered.
                if (desc.minValue != 0.0f || desc.maxValue != 0.0f) {
                    if (dragFloat(widgetId.c_str(), &v, desc.step, desc.minValue, desc.maxValue, "%.3f"))
                        params[desc.key] = std::clamp(v, desc.minValue, desc.maxValue);
                } else {
                    if (dragFloat(widgetId.c_str(), &v, desc.step, 0.0f, 0.0f, "%.3f")) params[desc.key] = v;
                }
                if (ImGui::IsItemDeactivatedAfterEdit()) paramsChanged_ = true;
                break;
            }
            case ParamChoice:
                drawChoiceParam(typeId, desc, stored, params);
                break;
            case ParamBool: {
                bool v = stored != 0.0f;
                // Parameters are floats: a checkbox stores 1 or 0, and any stored value other than
                // 0 reads as ticked.
                if (ImGui::Checkbox(desc.label.c_str(), &v)) params[desc.key] = v ? 1.0f : 0.0f;
                if (ImGui::IsItemDeactivatedAfterEdit()) paramsChanged_ = true;
                break;
            }
            case ParamFile:
                drawFileParam(typeId, desc, descs, params, stringParams);
                break;
            case ParamCurve:
                if (curveParams) drawCurveParam(desc, *curveParams);
                break;
            default:
                break;
        }

        if (disabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// Draws a combo whose entries come from the descriptor or from one of the lists named by
// optionSource. The parameter holds the entry's index, except for "wp_terrains", where it holds
// the terrain's ordinal.
void UIManager::drawChoiceParam(int /*typeId*/, const ParamDesc& desc, float stored, ParamMap& params) {
    std::vector<std::string> options;
    const int value = storedInt(stored);
    int index = value;
    const bool terrains = desc.optionSource == "wp_terrains";
    if (desc.optionSource == "wp_layers") {
        for (const LayerInfo& l : layerList) options.push_back(l.name);
    } else if (terrains) {
        for (const TerrainTypeInfo& t : terrainTypeList) options.push_back(t.name);
        // With ordinals 10, 20 and 30, a stored 20 selects index 1, and picking index 2 stores 30.
        // An ordinal not in the list shows the first entry, but the parameter keeps its value
        // until the user picks.
        index = terrainIndexForOrdinal(terrainTypeList, value);
        if (index == -1) index = 0;
    } else if (desc.optionSource == "wp_annotation_colors") {
        for (const AnnotationColor& a : annotationColorList) options.push_back(a.name);
    } else if (desc.optionSource.empty()) {
        options = desc.options;
    }

    // An empty list from a named source is reported to the user; a descriptor that simply declares
    // no options draws nothing.
    if (options.empty()) {
        if (!desc.optionSource.empty()) {
            ImGui::TextUnformatted(desc.label.c_str());
            ImGui::TextDisabled("Not available");
        }
        return;
    }
    const int count = static_cast<int>(options.size());
    // An index outside the list gives an empty preview and is not corrected in the parameter.
    const char* preview = (index >= 0 && index < count) ? options[index].c_str() : "";
    ImGui::TextUnformatted(desc.label.c_str());
    ImGui::SetNextItemWidth(-1.0f);
    const std::string widgetId = "##" + desc.key;
    if (ImGui::BeginCombo(widgetId.c_str(), preview)) {
        for (int i = 0; i < count; ++i) {
            const bool selected = i == index;
            if (ImGui::Selectable(options[i].c_str(), selected)) {
                params[desc.key] = terrains ? static_cast<float>(terrainTypeList[i].ordinal) : static_cast<float>(i);
                // A pick is complete in one click, so the flag is raised at once, unlike with the
                // drag fields.
                paramsChanged_ = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
}

void UIManager::drawFileParam(int typeId, const ParamDesc& desc, const std::vector<ParamDesc>& descs,
                              ParamMap& params, StringParamMap& stringParams) {
    auto it = stringParams.find(desc.key);
    // Built before the dialog opens, so the old name is still printed in the frame of a new
    // choice. The fallback text has no slash and passes through fileDisplayName unchanged.
    const std::string shown =
        fileDisplayName((it != stringParams.end() && !it->second.empty()) ? it->second : "No file selected");

    const std::string button = "Browse##" + desc.key;
    if (ImGui::Button(button.c_str())) {
        char* path = nullptr;
        const filedialog::Result r =
            filedialog::openDialog(&path, {"PNG Images", desc.fileFilter},
                                   browseFolder(it != stringParams.end() ? it->second : std::string()));
        if (r == filedialog::Result::Okay && path) {
            stringParams[desc.key] = path;
            // For these two types the chosen image also sets the size parameters. Its height goes
            // to "Size Z" for ActionInput and to "Size Y" for ActionHeightmap. If loading fails
            // the sizes stay, but the path is still stored and the change flagged.
            if ((typeId == ActionInput || typeId == ActionHeightmap) && desc.key == "File") {
                auto data = std::make_shared<HeightmapData>();
                if (HeightmapLoader::load(path, *data)) {
                    params["Size X"] = clampToDeclaration(descs, "Size X", static_cast<float>(data->width));
                    const std::string heightKey = typeId == ActionInput ? "Size Z" : "Size Y";
                    params[heightKey] = clampToDeclaration(descs, heightKey, static_cast<float>(data->height));
                    // Moving leaves data empty, so both sizes must have been read before this
                    // line.
                    pendingHeightmap_ = std::move(data);
                }
            }
            paramsChanged_ = true;
        }
        // Runs on each outcome of the dialog. The path must have been stored and loaded by now, as
        // it may not be used afterwards.
        filedialog::freePath(path);
    }
    ImGui::SameLine();
    ImGui::TextWrapped("%s", shown.c_str());
}

// Draws the grid and curve, then handles the mouse in a fixed order: move a held point, end the
// drag, hit-test the points, add a new one. All steps work on the local points, and the result is
// stored once at the end.
void UIManager::drawCurveParam(const ParamDesc& desc, CurveMap& curveParams) {
    // Drawn from a copy; the node's curve is written only by an edit.
    const auto found = curveParams.find(desc.key);
    Curve points = found != curveParams.end() && !found->second.empty() ? found->second : curve::identity();
    bool edited = false;

    ImGui::Text("%s", desc.label.c_str());

    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float height = 150.0f;
    // Taken before the invisible button advances the cursor; drawing and mouse conversion both
    // depend on this corner.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 end(origin.x + width, origin.y + height);
    dl->AddRectFilled(origin, end, rgb(30, 30, 30));
    dl->AddRect(origin, end, rgb(80, 80, 80), 0.0f, 0, 1.0f);
    for (int k = 1; k < 4; ++k) {
        const float gx = origin.x + width * k / 4.0f;
        const float gy = origin.y + height * k / 4.0f;
        dl->AddLine(ImVec2(gx, origin.y), ImVec2(gx, end.y), rgb(50, 50, 50), 1.0f);
        dl->AddLine(ImVec2(origin.x, gy), ImVec2(end.x, gy), rgb(50, 50, 50), 1.0f);
    }
    // Curve y grows upwards and screen y downwards, hence 1 - y: a y of 0.25 lies 112.5 pixels
    // below the top of the 150.
    auto toScreen = [&](float x, float y) { return ImVec2(origin.x + x * width, origin.y + (1.0f - y) * height); };

    std::vector<ImVec2> samples;
    const int count = static_cast<int>(points.size());
    for (int i = 0; i + 1 < count; ++i) {
        // Each later segment skips j = 0, which would repeat the end of the one before. Three
        // points make two segments and 17 + 16 = 33 samples.
        for (int j = (i == 0 ? 0 : 1); j <= 16; ++j) {
            const glm::vec2 p = curve::segmentPoint(points, i, j / 16.0f);
            samples.push_back(toScreen(p.x, std::clamp(p.y, 0.0f, 1.0f)));
        }
    }
    if (samples.size() >= 2)
        dl->AddPolyline(samples.data(), static_cast<int>(samples.size()), rgb(255, 200, 50), 0, 2.0f);

    ImGui::InvisibleButton("##curve_area", ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The index of the held point must survive between frames, so it lives in the window's
    // storage. The id includes the parameter key pushed by drawParamWidgets, which keeps several
    // curves apart.
    const ImGuiID dragKey = ImGui::GetID("##curve_drag_idx");
    int drag = storage->GetInt(dragKey, -1);

    // Clamping keeps a point on the border when the mouse is dragged outside the area.
    auto mousePoint = [&] {
        return glm::vec2(std::clamp((mouse.x - origin.x) / width, 0.0f, 1.0f),
                         std::clamp(1.0f - (mouse.y - origin.y) / height, 0.0f, 1.0f));
    };

    // ImGui reports dragging only past a small threshold, so a plain click does not shift the
    // point. The range test covers an index kept from a longer curve.
    if (drag >= 0 && drag < static_cast<int>(points.size()) && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        const glm::vec2 moved = mousePoint();
        // Holding the point still is no edit, so nothing is written back to the node.
        edited = edited || points[drag] != moved;
        points[drag] = moved;
        std::stable_sort(points.begin(), points.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x; });
        // Sorting can move the held point, so its index is looked up again by position. With
        // points at x 0, 0.3, 0.6 and 1, dragging index 1 to 0.7 makes it index 2; with the old
        // index the next frame would pull its neighbour instead.
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
            if (points[i] == moved) {
                drag = i;
                break;
            }
        storage->SetInt(dragKey, drag);
    }
    // The curve was written during the drag, but paramsChanged_ waits for the release.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        if (drag >= 0) paramsChanged_ = true;
        drag = -1;
        storage->SetInt(dragKey, -1);
    }

    bool clickTaken = false;
    bool removed = false;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const ImVec2 sp = toScreen(points[i].x, points[i].y);
        const float dx = sp.x - mouse.x, dy = sp.y - mouse.y;
        if (hovered && std::sqrt(dx * dx + dy * dy) < 12.0f) {
            // The curve must keep at least kMinPoints points. The loop ends after an erase because
            // the indices behind it have shifted.
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) && points.size() > static_cast<size_t>(curve::kMinPoints)) {
                points.erase(points.begin() + i);
                edited = true;
                paramsChanged_ = true;
                removed = true;
                break;
            }
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                // Takes effect on the next call, where drag is read from storage. If two points
                // lie within 12 pixels of the mouse, the later one wins, since the loop goes on.
                storage->SetInt(dragKey, i);
                clickTaken = true;
            }
            dl->AddCircleFilled(sp, 8.0f, rgb(255, 255, 100));
            dl->AddCircle(sp, 10.0f, rgb(255, 255, 255, 180), 0, 1.5f);
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        } else {
            dl->AddCircleFilled(sp, 5.0f, rgb(255, 200, 50));
        }
    }

    // A left click on free space adds a point, up to kMaxPoints. clickTaken keeps a click that
    // grabs a point from also adding one beneath it.
    if (!removed && hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !clickTaken &&
        points.size() < static_cast<size_t>(curve::kMaxPoints)) {
        points.push_back(mousePoint());
        std::stable_sort(points.begin(), points.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x; });
        edited = true;
        paramsChanged_ = true;
    }
    if (edited) curveParams[desc.key] = points;
}

}  // namespace orvane
