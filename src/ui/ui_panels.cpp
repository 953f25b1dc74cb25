// The node palette on the left and the Properties panel on the right.
#include <imgui.h>

#include <algorithm>

#include "graph/node_registry.h"
#include "graph/presets/preset_file.h"
#include "ui/ui_manager.h"

namespace orvane {

namespace {
// The palette limits bound the drag of its resize strip; the Properties limits become size
// constraints of that window.
constexpr float kMinPaletteWidth = 100.0f;
constexpr float kMaxPaletteWidth = 400.0f;
constexpr float kMinPropertiesWidth = 250.0f;
constexpr float kMaxPropertiesWidth = 600.0f;
}  // namespace

// Draws two windows: the list of node types and, over its right edge, a narrow strip that changes
// paletteWidth. The list is laid out first, so a drag on the strip shows in the list on the next
// call.
void UIManager::drawPalette(float top, float height) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, top));
    ImGui::SetNextWindowSize(ImVec2(paletteWidth, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("Nodes", nullptr, flags)) {
        std::vector<NodeTypeDesc> types = NodeRegistry::instance().creatableTypes(standalone);
        // The loop below prints a heading wherever the category changes, so entries of one
        // category must stand side by side. The sort does this for categories 0 to 4 and orders
        // each by name.
        std::sort(types.begin(), types.end(), paletteOrderLess);
        // previousCategory starts at 0, which is itself a real category, so a separate flag is
        // needed to get the first heading printed.
        bool first = true;
        int previousCategory = 0;
        for (const NodeTypeDesc& t : types) {
            if (first || t.category != previousCategory) {
                if (!first) ImGui::Spacing();
                const glm::vec4 c = categoryColor(t.category);
                ImGui::TextColored(ImVec4(c.r, c.g, c.b, 1.0f), "%s", categoryName(t.category));
                previousCategory = t.category;
                first = false;
            }
            const glm::vec4 c = categoryColor(t.category);
            ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(c.r * 0.4f, c.g * 0.4f, c.b * 0.4f, 0.8f));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(c.r * 0.6f, c.g * 0.6f, c.b * 0.6f, 1.0f));
            // ImGui shows only the part before "##" but hashes the whole label, so types of the
            // same name in two categories still get separate button ids.
            const std::string label = t.name + "##" + categoryName(t.category);
            if (ImGui::Button(label.c_str(), ImVec2(-1.0f, 0.0f))) nodeEditor_.createNodeAtCenter(graph, t.typeId);
            // Refers to the last item, so it must directly follow the button. One button thus
            // serves both a click, which creates the node at the centre, and a drag.
            if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_None)) {
                const int32_t typeId = t.typeId;
                // ImGui copies the bytes, so the address of a local is enough. The receiver must
                // read the payload as an int32_t.
                ImGui::SetDragDropPayload("NODE_TYPE", &typeId, sizeof typeId);
                ImGui::Text("Create %s", t.name.c_str());
                ImGui::EndDragDropSource();
            }
            ImGui::PopStyleColor(2);
        }
    }
    // ImGui wants End() after each Begin(), even when Begin() returned false, hence its place
    // outside the block.
    ImGui::End();

    // The strip straddles the palette's edge: at a width of 200 it covers x from 198 to 202.
    ImGui::SetNextWindowPos(ImVec2(paletteWidth - 2.0f, top));
    ImGui::SetNextWindowSize(ImVec2(4.0f, height));
    const ImGuiWindowFlags handleFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
    // With the default padding and minimum window size the strip could not shrink to 4 pixels, and
    // its button would be pushed inwards.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::Begin("##PaletteResizeHandle", nullptr, handleFlags);
    ImGui::InvisibleButton("##palette_resize", ImVec2(4.0f, std::max(1.0f, height)));
    // The item stays active while the button is held, even when the mouse outruns the 4 pixels. A
    // width of 390 moved by 25 stops at 400.
    if (ImGui::IsItemActive())
        paletteWidth = std::clamp(paletteWidth + ImGui::GetIO().MouseDelta.x, kMinPaletteWidth, kMaxPaletteWidth);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    ImGui::End();
    ImGui::PopStyleVar(2);
}

// Finds the selected node by id on each call and chooses the body by its type: a material list, a
// note, or the general parameter widgets. The editor and refresh buttons pass on the node id, not
// a pointer.
void UIManager::drawProperties(float top, float height, int W) {
    GraphNode* node = graph.findNode(getSelectedNodeId());

    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(W) - propertiesWidth, top));
    // Minimum and maximum height are equal, so only the width can be changed by the user.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinPropertiesWidth, height), ImVec2(kMaxPropertiesWidth, height));
    // The size is set once; afterwards the user's resizes stick and are
    // read back below.
    ImGui::SetNextWindowSize(ImVec2(propertiesWidth, height), ImGuiCond_Once);
    const ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("Properties", nullptr, flags)) {
        // The window is placed from the right edge by this width, so after a resize the next call
        // shifts its left side to match.
        propertiesWidth = ImGui::GetWindowWidth();
        if (!node) {
            ImGui::TextDisabled("No node selected");
        } else {
            // Copy what is needed: widgets below may not add nodes, but keep
            // the code independent of pointer lifetime anyway.
            const uint64_t nodeId = node->id;
            const int typeId = node->typeId;
            ImGui::TextColored(ImVec4(node->color.r, node->color.g, node->color.b, 1.0f), "%s", node->name.c_str());
            ImGui::Separator();
            ImGui::Spacing();
            // The bar comes before the widgets because choosing a preset rewrites the node's
            // parameters; the widgets below then show the loaded values in the same frame.
            if (!presetFolderName(typeId).empty()) {
                if (GraphNode* n = graph.findNode(nodeId)) drawPresetBar(typeId, *n);
            }
            const std::vector<ParamDesc> descs = nodeParamDescs(typeId);
            if (typeId == ActionTerrain) {
                const float h = ImGui::GetContentRegionAvail().y - 40.0f;
                if (ImGui::BeginChild("ParamScroll", ImVec2(0.0f, h), false)) {
                    if (GraphNode* n = graph.findNode(nodeId)) drawMaterialList(n->params);
                }
                ImGui::EndChild();
            } else if (descs.empty()) {
                ImGui::TextDisabled("No parameters");
            } else {
                // Keeps 40 pixels free under the scrolling area for the type's own button, which
                // therefore stays in view while the parameters scroll.
                const float h = ImGui::GetContentRegionAvail().y - 40.0f;
                if (ImGui::BeginChild("ParamScroll", ImVec2(0.0f, h), false)) {
                    if (GraphNode* n = graph.findNode(nodeId))
                        drawParamWidgets(typeId, n->params, n->stringParams, &n->curveParams);
                }
                // Like End(), EndChild() is due whatever BeginChild() returned.
                ImGui::EndChild();
            }
            if (typeId == ActionMountain) {
                ImGui::Separator();
                ImGui::Spacing();
                if (ImGui::Button("Open Editor", ImVec2(-1.0f, 30.0f))) openMountainEditor(nodeId);
            }
            if (typeId == ActionMaskDraw) {
                ImGui::Separator();
                ImGui::Spacing();
                if (ImGui::Button("Open Editor", ImVec2(-1.0f, 30.0f))) openMaskEditor(nodeId);
            }
            if (typeId == ActionLayerSource) {
                ImGui::Separator();
                ImGui::Spacing();
                if (ImGui::Button("Refresh", ImVec2(-1.0f, 30.0f))) requestLayerRefresh(nodeId);
            }
        }
    }
    ImGui::End();
}

}  // namespace orvane
