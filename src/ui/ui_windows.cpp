// The Settings, Light, Fog and Camera windows and the status bar.
#include <imgui.h>

#include <algorithm>

#include "ui/ui_manager.h"

namespace orvane {

namespace {

// Refers to the item submitted just before the call, so it must directly follow the widget it
// explains. The text goes through "%s", so a percent sign in it is printed as it stands.
void tooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void separatorBlock() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// Values typed into a slider (Ctrl+click) are held to its range too.
constexpr ImGuiSliderFlags kTypedClamp = ImGuiSliderFlags_AlwaysClamp;

// With AlwaysAutoResize, the width each window sets per frame is kept and the 0 given as height
// means fit to the content. The windows therefore grow and shrink as optional rows appear.
constexpr ImGuiWindowFlags kToolWindowFlags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;

}  // namespace

// Edits settingsForm_ in place, so a changed widget has no effect on appliedSettings_ until Apply
// calls applySettingsForm(). The window adds no step that resets the form when it is closed with
// edits pending.
void UIManager::drawSettingsWindow() {
    ImGui::SetNextWindowPos(ImVec2(200.0f, 40.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f));
    if (ImGui::Begin("Settings", &showSettings_, kToolWindowFlags)) {
        SettingsForm& f = settingsForm_;
        ImGui::Text("Max Terrain Grid Resolution");
        // The limits act on edits. A value outside 256 to 8192 that is already in the form stays
        // there until the slider is used.
        ImGui::SliderInt("##gridres", &f.maxTerrainGridResolution, 256, 8192, "%d", kTypedClamp);
        tooltip("Maximum vertex grid resolution for 3D terrain mesh rendering");

        separatorBlock();
        ImGui::Text("Render Features");
        ImGui::Spacing();
        ImGui::Checkbox("Voxel Render", &f.voxelMode);
        tooltip("Replace smooth terrain with voxelized blocks.\nUses full heightmap resolution (ignores grid "
                "resolution).\nHeights are rounded to integers; color from heightmap slope.");
        ImGui::Checkbox("Snow Layers", &f.snowLayer);
        tooltip("Include snow sub-voxel geometry in voxel mode.\nDisable to skip snow polygons and show terrain only.");
        ImGui::Checkbox("Shadows", &f.shadows);
        tooltip("Ray-marched shadow map from light direction.");
        ImGui::Checkbox("Ambient Occlusion", &f.ambientOcclusion);
        tooltip("Darkens crevices and overhangs.\nSmooth terrain: compute-shader AO.\nVoxel terrain: per-vertex block AO.");
        ImGui::Checkbox("Anti-Aliasing", &f.antiAliasing);
        tooltip("MSAA + FXAA anti-aliasing.\nActive in voxel mode only.");
        // Hiding the combo leaves msaaSamples alone, so ticking the box again brings back the
        // earlier choice.
        if (f.antiAliasing) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(60.0f);
            // A count of 4 gives index 2, shown as "4x". A count that matches no choice, such as
            // 3, is shown as "FXAA" but stays 3 in the form until an entry is picked.
            const int current = msaaChoiceIndex(f.msaaSamples);
            if (ImGui::BeginCombo("##msaa", kMsaaChoiceNames[current])) {
                for (int i = 0; i < 4; ++i) {
                    if (ImGui::Selectable(kMsaaChoiceNames[i], i == current)) f.msaaSamples = kMsaaChoiceValues[i];
                    if (i == current) ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
            tooltip("MSAA sample count.\nFXAA = post-process only (cheapest).\n2x/4x/8x = multisample + FXAA (better "
                    "edges, higher cost).");
        }
        ImGui::Checkbox("Fog", &f.fog);
        tooltip("Height-based exponential fog.\nConfigure in the Fog window.");
        ImGui::Checkbox("Specular", &f.specular);
        tooltip("Blinn-Phong specular highlights and Fresnel rim lighting.\nConfigure in the Light window.");
        ImGui::Checkbox("Atmosphere", &f.atmosphere);
        tooltip("Rayleigh/Mie atmospheric sky scattering.\nReplaces preset-based sky with physically-based rendering.");

        separatorBlock();
        ImGui::Checkbox("VSync", &f.vsyncEnabled);
        tooltip("Synchronize frame swap with monitor refresh rate.");
        ImGui::Text("FPS Limit");
        // A limit of 0 or below is none; the box gives that choice back
        // after the slider was moved, and clearing it restores a limit.
        bool unlimited = f.fpsLimit <= 0;
        // The disabled slider works on a local copy of the remembered limit, so fpsLimit keeps its
        // "no limit" value. Its format has no number in it, so the words appear in place of the
        // value.
        if (unlimited) {
            int shown = lastFpsLimit_;
            ImGui::BeginDisabled();
            ImGui::SliderInt("##fpslimit", &shown, 10, 240, "no limit", kTypedClamp);
            ImGui::EndDisabled();
        } else {
            ImGui::SliderInt("##fpslimit", &f.fpsLimit, 10, 240, "%d", kTypedClamp);
            tooltip("Maximum frames per second.");
        }
        ImGui::SameLine();
        // Checkbox flips `unlimited` before returning true, so the test inside sees the new state.
        // With a limit of 144, ticking stores 144 in lastFpsLimit_ and sets 0, and clearing puts
        // 144 back. lastFpsLimit_ has to be above 0, or the box would show as ticked again on the
        // next frame.
        if (ImGui::Checkbox("No limit##fps", &unlimited)) {
            if (unlimited) {
                lastFpsLimit_ = f.fpsLimit;
                f.fpsLimit = 0;
            } else {
                f.fpsLimit = lastFpsLimit_;
            }
        }

        separatorBlock();
        // The slider's upper end follows the machine. With 16 hardware threads it runs from 0 to
        // 16 and the auto hint says 4, while with 2 threads both the upper end and the hint are 2.
        const int n = voxelThreadLimit(hardwareThreads());
        ImGui::Text("Max Voxel Threads");
        ImGui::SliderInt("##maxvoxthreads", &f.maxVoxelThreads, 0, n, "%d", kTypedClamp);
        tooltip("Number of CPU threads for voxel mesh building.\n0 = auto");
        if (f.maxVoxelThreads == 0) {
            ImGui::SameLine();
            ImGui::TextDisabled("(auto: %d)", autoVoxelThreads(n));
        }

        ImGui::Spacing();
        ImGui::Text("Voxel Build");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120.0f);
        // A value other than 1 is shown as "CPU", and it is left as it is until an entry is
        // selected.
        const bool gpu = f.voxelBuild == 1;
        if (ImGui::BeginCombo("##voxelbuild", gpu ? "GPU" : "CPU")) {
            if (ImGui::Selectable("CPU", !gpu)) f.voxelBuild = 0;
            if (ImGui::Selectable("GPU", gpu)) f.voxelBuild = 1;
            ImGui::EndCombo();
        }
        tooltip("Voxel mesh build backend.\nCPU: multi-threaded greedy meshing on host.\nGPU: compute-shader meshing "
                "(faster on large maps).\nFalls back to CPU if GPU is unavailable.");

        ImGui::Spacing();
        // Taken once, before the button. applySettingsForm() makes the form equal to the applied
        // settings, so asking differsFrom() again for EndDisabled() would give another answer in
        // the frame of the click and break the Begin/End pairing.
        const bool changed = f.differsFrom(appliedSettings_);
        if (!changed) ImGui::BeginDisabled();
        if (ImGui::Button("Apply")) applySettingsForm();
        if (!changed) ImGui::EndDisabled();
    }
    // ImGui requires End() for every Begin(), even when Begin() returned false, so it stands
    // outside the if. The other windows here follow the same rule.
    ImGui::End();
}

// Order matters here. `a` refers to appliedSettings_ itself, so the off-to-on tests and the
// comparison that updates storedSettings_ must come before copyTo() overwrites it. Afterwards form
// and applied settings agree, and Apply is greyed out on the next frame.
void UIManager::applySettingsForm() {
    SettingsForm& f = settingsForm_;
    const AppSettings& a = appliedSettings_;
    // True when shadows or ambient occlusion goes from off to on, even if the other was on
    // already.
    const bool lightOn = (f.shadows && !a.shadows) || (f.ambientOcclusion && !a.ambientOcclusion);
    const bool fogOn = f.fog && !a.fog;
    const bool specularOn = f.specular && !a.specular;
    // Only what the user changed replaces a stored value.
    f.copyChangedTo(appliedSettings_, storedSettings_);
    // From here on `a` holds the new values, so a test such as f.fog && !a.fog would be false.
    f.copyTo(appliedSettings_);
    settingsApplied_ = true;
    // While both features are off, the Light window changes appliedLight directly and editedLight
    // falls behind. If azimuth was dragged from 135 to 200 in that time, this copy makes the edit
    // controls start at 200. Light edits that were pending are replaced.
    if (lightOn) editedLight = appliedLight;
    // The fog and shading controls are hidden while their feature is off, so their edit copies
    // also restart from the values in effect, without leftovers from an earlier unapplied edit.
    if (fogOn) editedFog = appliedFog;
    if (specularOn) editedShading = appliedShading;
}

void UIManager::applyFogWindow() {
    // Only what the user changed replaces a stored value.
    copyChangedFog(appliedFog, editedFog, storedFog_);
    // Must follow copyChangedFog(), which finds the user's changes by comparing with the old
    // appliedFog. If density alone was edited, density alone reaches storedFog_, and its other
    // fields keep what they held.
    appliedFog = editedFog;
    fogApplied_ = true;
}

// Works in two modes, chosen by the applied settings and not by the pending form. With shadows and
// ambient occlusion both off, the two angles write straight to appliedLight and there is no Apply
// button. Otherwise the controls change editedLight and editedShading, which take effect on Apply.
void UIManager::drawLightWindow() {
    ImGui::SetNextWindowPos(ImVec2(640.0f, 40.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(350.0f, 0.0f));
    if (ImGui::Begin("Light", &showLight_, kToolWindowFlags)) {
        ImGui::Text("LIGHTING");
        ImGui::Spacing();
        const AppSettings& a = appliedSettings_;
        if (!a.shadows && !a.ambientOcclusion) {
            // Without shadow maps the light moves at once.
            dragFloat("Azimuth", &appliedLight.azimuth, 1.0f, 0.0f, 360.0f, "%.0f");
            dragFloat("Elevation", &appliedLight.elevation, 1.0f, 0.0f, 90.0f, "%.0f");
        } else {
            const bool specular = a.specular;
            const auto& presets = lightPresets();
            // Keeps the index inside the three presets before it is used on the array. A stored 7
            // shows the last preset, and presetIndex itself is changed by a selection, not here.
            const int current = std::clamp(editedLight.presetIndex, 0, 2);
            if (ImGui::BeginCombo("Preset", presets[current].name)) {
                for (int i = 0; i < 3; ++i) {
                    // Picking a preset overwrites the edited light values, including manual
                    // changes, but the applied light waits for Apply. Editing a value afterwards
                    // leaves the preset's name showing in the combo.
                    if (ImGui::Selectable(presets[i].name, i == current)) {
                        const LightPreset& p = presets[i];
                        editedLight.presetIndex = i;
                        editedLight.azimuth = p.azimuth;
                        editedLight.elevation = p.elevation;
                        editedLight.sunColor = p.sunColor;
                        editedLight.ambientColor = p.ambientColor;
                        editedLight.intensity = p.intensity;
                        // Both preset tables share one order, so the same index fits. Without
                        // specular the shading controls are hidden, and the edited shading is left
                        // untouched.
                        if (specular) editedShading = shadingPresets()[i];
                    }
                    if (i == current) ImGui::SetItemDefaultFocus();
                }
                ImGui::EndCombo();
            }
            ImGui::Spacing();
            dragFloat("Azimuth", &editedLight.azimuth, 1.0f, 0.0f, 360.0f, "%.0f");
            dragFloat("Elevation", &editedLight.elevation, 1.0f, 0.0f, 90.0f, "%.0f");
            ImGui::ColorEdit3("Sun Color", editedLight.sunColor.data(), ImGuiColorEditFlags_Float);
            ImGui::ColorEdit3("Ambient", editedLight.ambientColor.data(), ImGuiColorEditFlags_Float);
            dragFloat("Intensity", &editedLight.intensity, 0.01f, 0.0f, 2.0f, "%.2f");
            if (specular) {
                separatorBlock();
                ImGui::Text("HIGH QUALITY");
                ImGui::Spacing();
                dragFloat("Specular Intensity", &editedShading.specularIntensity, 0.01f, 0.0f, 1.0f, "%.2f");
                tooltip("Strength of specular (shiny) highlights on terrain.");
                dragFloat("Specular Power", &editedShading.specularPower, 1.0f, 2.0f, 256.0f, "%.0f");
                tooltip("Sharpness of specular highlight. Higher = tighter.");
                dragFloat("Fresnel Strength", &editedShading.fresnelStrength, 0.01f, 0.0f, 1.0f, "%.2f");
                tooltip("Rim lighting at grazing angles (silhouette glow).");
                ImGui::ColorEdit3("Ambient Sky", editedShading.ambientSky.data(), ImGuiColorEditFlags_Float);
                tooltip("Ambient light color from above (sky hemisphere).");
                ImGui::ColorEdit3("Ambient Ground", editedShading.ambientGround.data(), ImGuiColorEditFlags_Float);
                tooltip("Ambient light color from below (ground bounce).");
            }
            // sameValues() leaves out presetIndex, so a different preset name with equal values
            // does not enable Apply. Shading differences count only while its controls are
            // visible.
            const bool changed =
                !editedLight.sameValues(appliedLight) || (specular && !(editedShading == appliedShading));
            ImGui::Spacing();
            if (!changed) ImGui::BeginDisabled();
            if (ImGui::Button("Apply##light", ImVec2(-1.0f, 0.0f))) {
                // Copies the whole record, so presetIndex is applied along with the nine values.
                appliedLight = editedLight;
                if (specular) appliedShading = editedShading;
            }
            if (!changed) ImGui::EndDisabled();
        }
        separatorBlock();
        ImGui::Text("SKY");
        ImGui::Spacing();
        // Bound directly to skyEnabled in both modes, so it takes effect without Apply.
        ImGui::Checkbox("Enable Sky", &skyEnabled);
    }
    ImGui::End();
}

// Two switches are involved. The applied Settings value decides whether the controls are shown at
// all, and editedFog.enabled is the fog's own switch, applied together with the other fog values.
void UIManager::drawFogWindow() {
    ImGui::SetNextWindowPos(ImVec2(1010.0f, 40.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(350.0f, 0.0f));
    if (ImGui::Begin("Fog", &showFog_, kToolWindowFlags)) {
        if (!appliedSettings_.fog) {
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "Enable Fog in Settings to use fog controls.");
        } else {
            FogSettings& f = editedFog;
            ImGui::Text("FOG");
            ImGui::Spacing();
            ImGui::Checkbox("Enable Fog", &f.enabled);
            ImGui::Spacing();
            // Read after the checkbox, so the controls grey out in the same frame, and held in a
            // constant so that BeginDisabled() and EndDisabled() stay paired.
            const bool off = !f.enabled;
            if (off) ImGui::BeginDisabled();
            dragFloat("Density", &f.density, 0.0001f, kFogRanges.density.lo, kFogRanges.density.hi, "%.4f");
            tooltip("Overall fog thickness. Higher = denser fog.");
            dragFloat("Height Falloff", &f.heightFalloff, 0.0001f, kFogRanges.heightFalloff.lo,
                      kFogRanges.heightFalloff.hi, "%.4f");
            tooltip("How quickly fog thins with altitude.\n0 = uniform fog. Higher = fog concentrated in valleys.");
            ImGui::ColorEdit3("Fog Color", f.color.data(), ImGuiColorEditFlags_Float);
            dragFloat("Start Distance", &f.startDistance, 1.0f, kFogRanges.startDistance.lo,
                      kFogRanges.startDistance.hi, "%.0f");
            tooltip("Distance from camera before fog begins.");
            dragFloat("Max Opacity", &f.maxOpacity, 0.01f, kFogRanges.maxOpacity.lo, kFogRanges.maxOpacity.hi, "%.2f");
            // The disabled block ends before the Apply button, so switching the fog off can itself
            // be applied.
            if (off) ImGui::EndDisabled();

            // Compares the full records, `enabled` included.
            const bool changed = !(editedFog == appliedFog);
            ImGui::Spacing();
            if (!changed) ImGui::BeginDisabled();
            if (ImGui::Button("Apply##fog", ImVec2(-1.0f, 0.0f))) applyFogWindow();
            if (!changed) ImGui::EndDisabled();
        }
    }
    ImGui::End();
}

void UIManager::drawCameraWindow() {
    ImGui::SetNextWindowPos(ImVec2(640.0f, 430.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(350.0f, 0.0f));
    if (ImGui::Begin("Camera", &showCamera_, kToolWindowFlags)) {
        ImGui::Text("CAMERA");
        ImGui::Spacing();
        // Writes fieldOfView directly, so the view angle has no edit copy and no Apply step.
        dragFloat("FOV", &fieldOfView, 1.0f, 10.0f, 120.0f, "%.0f");
    }
    ImGui::End();
}

void UIManager::drawStatusBar(int W, int H) {
    const float w = static_cast<float>(W);
    // Set every frame without a condition, so the bar follows a resize. At a height of 1080 its
    // top is at 1080 - 25 = 1055.
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(H) - Layout::kStatusBarHeight));
    ImGui::SetNextWindowSize(ImVec2(w, Layout::kStatusBarHeight));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse;
    // The bar is lower than ImGui's minimum window size, which would push
    // it past the bottom of the window.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 4.0f));
    const bool shown = ImGui::Begin("StatusBar", nullptr, flags);
    // Begin() has already read both style values. Popping them here, whether or not the bar is
    // shown, keeps the stack balanced and the changed padding away from later windows.
    ImGui::PopStyleVar(2);
    if (shown) {
        switch (connectionState_) {
            case 1: ImGui::TextColored(ImVec4(1, 1, 0, 1), "Connecting..."); break;
            case 2: ImGui::TextColored(ImVec4(0, 1, 0, 1), "Connected"); break;
            case 3: ImGui::TextColored(ImVec4(1, 0, 0, 1), "Error"); break;
            // No caller passes anything outside 0-3; show it as disconnected.
            default: ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.7f, 1), "Disconnected"); break;
        }
        if (!statusMessage_.empty()) {
            ImGui::SameLine();
            ImGui::Text("- %s", statusMessage_.c_str());
        }
        // The offset counts from the window's left edge, not from the previous item. At a width of
        // 1920 this text starts at 860 and the right-hand one at 1720, so a long status message
        // can run into them.
        ImGui::SameLine(w * 0.5f - 100.0f);
        ImGui::Text("%dx%d", terrainWidth_, terrainHeight_);
        if (heightRangeSet_) {
            ImGui::SameLine();
            ImGui::Text("| H: %.1f / %.1f", heightMin_, heightMax_);
        }
        if (cameraPositionSet_) {
            ImGui::SameLine();
            ImGui::Text("| Cam: %.0f, %.0f", cameraX_, cameraZ_);
        }
        ImGui::SameLine(w - 200.0f);
        // Left out until both sides are above 0, while the size in the middle is printed even as
        // 0x0.
        if (terrainWidth_ > 0 && terrainHeight_ > 0) ImGui::Text("Terrain: %dx%d", terrainWidth_, terrainHeight_);
    }
    ImGui::End();
}

}  // namespace orvane
