// The Application's own modal dialogs (export choice, mask refusal, range
// warning, export report, unexported-changes question), the quit decision,
// and the choice of block mesher.
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>

#include "app/application.h"
#include "app/core/logger.h"
#include "app/wp_rules.h"
#include "platform/open_url.h"

namespace orvane {

namespace {

// Centred on the main viewport, sized to its content, at least as wide as
// one line of `widthText` inside the window padding.
void placeDialog(const char* widthText, float extraWidth = 0.0f) {
    // Has to come directly before the dialog's BeginPopupModal: the SetNextWindow calls apply to
    // the next window begun, and ImGui discards them when that popup is not open.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (0.5, 0.5) puts the dialog's middle, not its corner, on the viewport's centre.
    // ImGuiCond_Always repeats this each frame, so the dialog stays centred when the main window
    // or its own content changes size.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // With a text 300 pixels wide, an extraWidth of 284 and a padding of 8, the minimum width is 2
    // * 8 + 300 = 316. The minimum also gives wrapped text a width to wrap at, which an
    // auto-resizing window does not have by itself.
    const float w = std::max(ImGui::CalcTextSize(widthText).x, extraWidth);
    ImGui::SetNextWindowSizeConstraints(ImVec2(2.0f * ImGui::GetStyle().WindowPadding.x + w, 0.0f),
                                        ImVec2(FLT_MAX, FLT_MAX));
}

// Width of one of two buttons that share a row: 308 pixels of content with a spacing of 8 give 150
// each. Call it inside the open dialog and before the first button, because the available region
// is measured from the cursor.
float halfButtonWidth() {
    return (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
}

// Turns a request flag into one OpenPopup call. The flag is cleared here, so a dialog the user
// closes does not open again on the next frame. The id must equal the one given to
// BeginPopupModal, since ImGui matches the two by it.
void openIf(bool& request, const char* id) {
    if (!request) return;
    request = false;
    ImGui::OpenPopup(id);
}

constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_AlwaysAutoResize;
constexpr const char* kSupportLabel = "Support development";
// The maker's support page.
constexpr const char* kSupportPageUrl = "https://orvane.example/support";

}  // namespace

// Runs once per interface frame: each request flag opens its dialog, and the open dialogs are
// drawn. The answers only set flags (exportConfirmed_, the window's close flag); nothing is sent
// to WorldPainter from here. The order matters: the export choice can raise the range warning and
// the quit decision can raise the unexported question, and both are opened further down in the
// same call.
void Application::drawDialogs() {
    const bool gui = ImGui::GetCurrentContext() != nullptr;

    // Without an ImGui context no ImGui window call may be made, so this part is skipped and only
    // the quit decision below still runs.
    if (gui) {
        // 1. The export choice.
        openIf(exportDialogRequested_, "Export to WorldPainter");
        // Sized for the warning line even while it is hidden, so the dialog does not grow when the
        // last box is unticked.
        placeDialog("Select at least one option.");
        if (ImGui::BeginPopupModal("Export to WorldPainter", nullptr, kDialogFlags)) {
            ImGui::TextUnformatted("Select data to export:");
            ImGui::Checkbox("Heightmap", &exportHeightmap_);
            // A part the previewed result holds only a stand-in for is shown
            // as not available; the choice itself is kept for other graphs.
            const bool terrainMap = previewHasTerrainMap(), frostMap = previewHasFrostMap();
            // For an unavailable part the box is drawn from a local false, so it looks unticked
            // while the stored choice keeps its value for the next graph that has the map.
            auto partBox = [](const char* label, bool available, bool& choice) {
                if (available) {
                    ImGui::Checkbox(label, &choice);
                    return;
                }
                bool off = false;
                ImGui::BeginDisabled();
                ImGui::Checkbox(label, &off);
                ImGui::EndDisabled();
                ImGui::SameLine();
                ImGui::TextDisabled("(not available for this graph)");
            };
            partBox("Textures", terrainMap, exportTextures_);
            partBox("Frost", frostMap, exportFrost_);
            ImGui::Separator();
            // A ticked part counts only when its map is available. With Heightmap and Frost off
            // and Textures ticked but no terrain map, nothing would be sent, so `none` is true and
            // Export is disabled.
            const bool none = !exportHeightmap_ && !(exportTextures_ && terrainMap) && !(exportFrost_ && frostMap);
            if (none) ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "Select at least one option.");
            const float bw = halfButtonWidth();
            ImGui::BeginDisabled(none);
            const bool exportPressed = ImGui::Button("Export", ImVec2(bw, 0));
            ImGui::EndDisabled();
            if (exportPressed && !none) {
                if (rangeWarningNeeded(exportHeightmap_, standalone_, previewRangeValid_, dimension_.minHeight,
                                       dimension_.maxHeight, previewRange_.min, previewRange_.max)) {
                    // The range is copied at the moment of the press, so the warning goes on
                    // showing the values that caused it even if previewRange_ changes while it is
                    // open.
                    rangeDialogMin_ = previewRange_.min;
                    rangeDialogMax_ = previewRange_.max;
                    rangeDialogRequested_ = true;
                } else {
                    // Set only when no warning is needed; otherwise the range dialog's own Export
                    // button sets the same flag.
                    exportConfirmed_ = true;
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(bw, 0))) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }

        // 2. A mask cannot go out as a heightmap.
        openIf(exportUnavailableRequested_, "Export not available");
        placeDialog("Connect a Layer Export node to this mask, set preview to that, then export.");
        if (ImGui::BeginPopupModal("Export not available", nullptr, kDialogFlags)) {
            ImGui::TextWrapped(
                "Mask outputs cannot be exported directly.\n\nConnect a Layer Export node to this mask, set "
                "preview to that, then export.");
            ImGui::Separator();
            if (ImGui::Button("OK", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    }

    // 3. The quit decision (also without an interface).
    if (quitRequested_) {
        // Cleared before deciding, so each request is judged once and choosing Cancel in the
        // question leaves no quit pending.
        quitRequested_ = false;
        const QuitDecision d = decideQuit(state_ == AppState::Ready, standalone_, baselineRecorded_,
                                          hasUnexportedHeightmap(), hasUnexportedTextures(), hasUnexportedFrost());
        // Ask needs an interface to ask with. Without one the window closes at once, as it does
        // for the other decisions.
        if (d == QuitDecision::Ask && gui) unexportedDialogRequested_ = true;
        else window_.setShouldClose(true);
    }
    if (!gui) return;

    // 4. Unexported changes.
    openIf(unexportedDialogRequested_, "Unexported changes");
    placeDialog("The following data has been modified but not exported to WorldPainter:");
    if (ImGui::BeginPopupModal("Unexported changes", nullptr, kDialogFlags)) {
        ImGui::TextWrapped("The following data has been modified but not exported to WorldPainter:");
        ImGui::Spacing();
        // Asked again on each frame the dialog is open, so the list follows the current state and
        // not the one at the time of the quit request.
        if (hasUnexportedHeightmap()) ImGui::BulletText("Heightmap");
        if (hasUnexportedTextures()) ImGui::BulletText("Textures");
        if (hasUnexportedFrost()) ImGui::BulletText("Frost");
        ImGui::Spacing();
        ImGui::TextWrapped("Quit anyway? Unexported changes will be lost.");
        ImGui::Separator();
        const float bw = halfButtonWidth();
        if (ImGui::Button("Cancel", ImVec2(bw, 0))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        if (ImGui::Button("Quit", ImVec2(bw, 0))) {
            ImGui::CloseCurrentPopup();
            // Closes the window directly. Raising quitRequested_ instead would run the decision
            // again and bring back the same question.
            window_.setShouldClose(true);
        }
        ImGui::EndPopup();
    }

    // 5. Heights outside the dimension's range.
    static constexpr const char* kRangeText =
        "The current heightmap exceeds the WorldPainter dimension's allowed height range. Values outside the "
        "range will crash WorldPainter export flow.";
    openIf(rangeDialogRequested_, "Heightmap out of dimension range");
    placeDialog("The current heightmap exceeds the WorldPainter dimension's allowed height range.");
    if (ImGui::BeginPopupModal("Heightmap out of dimension range", nullptr, kDialogFlags)) {
        ImGui::TextWrapped("%s", kRangeText);
        ImGui::Spacing();
        ImGui::Text("Dimension range : [%d, %d]", dimension_.minHeight, dimension_.maxHeight);
        ImGui::Text("Heightmap range : [%.1f, %.1f]", rangeDialogMin_, rangeDialogMax_);
        ImGui::Spacing();
        ImGui::TextWrapped(
            "Tip: insert a ReMap node before the export to rescale the heightmap into the dimension's allowed "
            "range.");
        ImGui::Separator();
        const float bw = halfButtonWidth();
        if (ImGui::Button("Cancel", ImVec2(bw, 0))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        if (ImGui::Button("Export", ImVec2(bw, 0))) {
            // The user accepts the range as it is; the export goes on with the choices ticked
            // earlier. Cancel leaves the flag unset, so nothing is exported.
            exportConfirmed_ = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    // 6. The export report, titled by its outcome.
    if (exportCompleteRequested_)
        exportReportTitle_ = exportReport_.failed() ? "Export finished with errors" : "Export complete";
    // The title is also the popup's id. It is therefore chosen only when a report arrives, before
    // openIf clears the request, and kept in a member: a title that changed while the dialog was
    // open would no longer match the opened popup.
    openIf(exportCompleteRequested_, exportReportTitle_);
    {
        // Both buttons are as wide as the longer label. With a label of 130 pixels, a frame
        // padding of 4 and a spacing of 8, each is 138 wide and the row needs 2 * 138 + 8 = 284.
        const ImGuiStyle& st = ImGui::GetStyle();
        const float button = ImGui::CalcTextSize(kSupportLabel).x + 2.0f * st.FramePadding.x;
        placeDialog("Export to WorldPainter finished.", 2.0f * button + st.ItemSpacing.x);
    }
    if (ImGui::BeginPopupModal(exportReportTitle_, nullptr, kDialogFlags)) {
        ImGui::TextUnformatted("Export to WorldPainter finished.");
        ImGui::Spacing();
        static constexpr const char* kNames[3] = {"Heightmap", "Textures", "Frost"};
        for (int i = 0; i < 3; ++i) {
            // The order of the tests decides the line shown. An unavailable part is listed even
            // though it was not requested, a part that was simply not ticked is left out, and a
            // refusal is told before the upload result. What remains, requested but neither
            // refused nor uploaded, is a failure.
            if (exportReport_.unavailable[i]) {
                ImGui::TextDisabled("  %s : not sent (not available for this graph)", kNames[i]);
                continue;
            }
            if (!exportReport_.requested[i]) continue;
            if (exportReport_.refused[i])
                ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "  %s : NOT SENT (%s)", kNames[i],
                                   exportReport_.refusal.c_str());
            else if (exportReport_.uploaded[i])
                ImGui::TextColored(ImVec4(0.3f, 1.0f, 0.3f, 1.0f), "  %s : OK", kNames[i]);
            else ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "  %s : FAILED", kNames[i]);
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        ImGui::TextWrapped("Like the tool? Support its development and hear about new versions.");
        ImGui::Separator();
        const float bw = ImGui::CalcTextSize(kSupportLabel).x + 2.0f * ImGui::GetStyle().FramePadding.x;
        if (ImGui::Button("OK", ImVec2(bw, 0))) ImGui::CloseCurrentPopup();
        ImGui::SameLine();
        // Dear ImGui 1.86 has no platform hook for opening a link, so the
        // page opens through the platform service.
        if (ImGui::Button(kSupportLabel, ImVec2(bw, 0))) {
            // A page that cannot be opened is only logged; the report closes either way.
            if (!platform::openUrl(kSupportPageUrl))
                logError(std::string("Application: could not open ") + kSupportPageUrl);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// ---------------------------------------------------------------- block mesh

void Application::buildVoxelMesh() {
    // Builds the block mesh for the previewed heights, on the GPU when the plan and the memory
    // budget allow it and otherwise on the CPU. The early returns leave voxelRebuildNeeded_ set,
    // so a later call tries again once the heights are there.
    const AppSettings& s = *ui_.getSettings();
    const int W = gridWidth_, H = gridHeight_;
    if (!s.voxelMode || !voxelRebuildNeeded_ || !previewHeightData_ || W <= 0 || H <= 0) return;
    // The cast comes before the product, which could overflow an int: 50000 x 50000 is 2.5
    // billion. The builders get only a pointer and the grid size, so a height buffer shorter than
    // the grid must be turned away here.
    const std::size_t cells = static_cast<std::size_t>(W) * H;
    if (previewHeightCount_ < cells) return;

    const GraphNode* node = ui_.graph.findNode(ui_.getPreviewNodeId());
    // Gives null for a map that is absent or does not have exactly one byte per cell; the mesh is
    // then built without it. The raw pointers do not keep the buffers alive, so the node's outputs
    // must not be replaced until the build is done.
    auto bytes = [&](const ByteBuffer& b) -> const std::uint8_t* {
        return b && b->size() == cells ? b->data() : nullptr;
    };
    const std::uint8_t* terrain = node ? bytes(node->streamOutputs.textures) : nullptr;
    const std::uint8_t* frost = node ? bytes(node->streamOutputs.frost) : nullptr;

    const VoxelPlan plan = planVoxelBuild(s.voxelBuild, gpuVoxelReady_, W, H);
    logInfo(std::string("Voxel strategy: ") + (plan.gpu ? "GPU" : "CPU") +
            " (gpuReady=" + (gpuVoxelReady_ ? "true" : "false") + " dims=" + std::to_string(W) + "x" +
            std::to_string(H) + " snowLayer=" + (s.snowLayer ? "on" : "off") + " frost=" + (frost ? "yes" : "no") +
            ")");
    // A copy of the plan's choice, because the memory check below may still turn it to the CPU.
    bool gpu = plan.gpu;
    if (gpu) {
        std::uint64_t estimate = 0;
        // Level k is estimated at a cell step of 1 << k, so three levels add up the estimates for
        // steps 1, 2 and 4.
        for (int k = 0; k < plan.levels; ++k) estimate += GPUVoxelBuilder::estimateVram(W, H, 1 << k, plan.merge);
        if (estimate > voxelVramBudget(maxSsboBytes_)) {
            logInfo("GPU voxel VRAM estimate " + std::to_string(estimate / (1024 * 1024)) +
                    "MB exceeds budget, using CPU");
            gpu = false;
        }
    }
    if (gpu) {
        // The renderer lets go of the old mesh before its buffers are released. From here on the
        // old mesh is gone, so a failed GPU build has to go on to the CPU path to have anything to
        // show.
        renderer_.clearVoxelMesh();
        releaseVoxelBuffers();
        // The GPU path takes its heights from the executor's texture, while the CPU path reads
        // previewHeightData_. Both must hold the same result, or the mesh would depend on the path
        // taken.
        const unsigned heightTex = executor_.heightTexture();
        bool ok = false;
        if (plan.levels == 1) {
            std::vector<GpuVoxelTile> tiles;
            int verts = 0, indices = 0;
            ok = gpuVoxelBuilder_.build(heightTex, terrain, frost, W, H, s.ambientOcclusion, 1, plan.merge, voxelSsbo_,
                                        voxelEbo_, tiles, verts, indices, s.snowLayer, 0.0f, 128);
            if (ok) {
                logInfo(std::string("Voxel build: GPU path OK (merge=") + (plan.merge ? "yes" : "no") +
                        " verts=" + std::to_string(verts) + " tris=" + std::to_string(indices / 3) + ")");
                renderer_.bindGpuVoxelMesh(voxelSsbo_, voxelEbo_, tiles, verts, indices);
            }
        } else {
            std::vector<GpuVoxelLod> lods;
            ok = gpuVoxelBuilder_.buildMultiLOD(heightTex, terrain, frost, W, H, s.ambientOcclusion, plan.levels,
                                                voxelSsbo_, voxelEbo_, lods, s.snowLayer);
            if (ok) {
                std::vector<std::vector<GpuVoxelTile>> levels;
                std::vector<int> vertexOffsets, indexOffsets;
                long long verts = 0, indices = 0;
                // Splits the level records into parallel arrays: entry k of each belongs to the
                // same level. All levels lie in one vertex and one index buffer, hence the byte
                // offsets.
                for (const GpuVoxelLod& l : lods) {
                    levels.push_back(l.tiles);
                    vertexOffsets.push_back(l.vertexByteOffset);
                    indexOffsets.push_back(l.indexByteOffset);
                    verts += l.vertexCount;
                    indices += l.indexCount;
                }
                logInfo("Voxel build: GPU multi-LOD OK lods=" + std::to_string(lods.size()) +
                        " verts=" + std::to_string(verts) + " tris=" + std::to_string(indices / 3));
                renderer_.bindGpuVoxelMeshLODs(voxelSsbo_, voxelEbo_, levels, vertexOffsets, indexOffsets,
                                               static_cast<int>(verts), static_cast<int>(indices));
            }
        }
        // The rebuild flag is cleared only on success, and the return skips the CPU path. On
        // failure control falls through to it.
        if (ok) {
            voxelRebuildNeeded_ = false;
            redrawViewport_ = true;
            return;
        }
        logInfo("GPU voxel build failed, falling back to CPU");
    }

    // The shorter side decides: a 400 x 2000 grid gets a single level, a 512 x 512 grid gets
    // several.
    const int minDim = std::min(W, H);
    if (minDim < 512) {
        logInfo("Voxel build: CPU single-LOD (minDim=" + std::to_string(minDim) + ")");
        VoxelMesh mesh;
        voxelBuilder_.build(mesh, previewHeightData_, W, H, s.ambientOcclusion, s.maxVoxelThreads, terrain, frost,
                            s.snowLayer);
        renderer_.uploadVoxelMesh(mesh);
    } else {
        logInfo("Voxel build: CPU multi-LOD (minDim=" + std::to_string(minDim) + ")");
        VoxelMesh meshes[kMaxVoxelLods];
        // Returns how many entries of the fixed array were filled; only those are handed to the
        // renderer.
        const int levels = voxelBuilder_.buildMultiLOD(previewHeightData_, W, H, s.ambientOcclusion, meshes,
                                                       s.maxVoxelThreads, terrain, frost, s.snowLayer);
        renderer_.uploadVoxelMeshLODs(meshes, levels);
    }
    // Later calls now return at the first check until something asks for a rebuild. The redraw is
    // needed because the cached view still shows the previous mesh.
    voxelRebuildNeeded_ = false;
    redrawViewport_ = true;
}

}  // namespace orvane
