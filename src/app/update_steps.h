#pragma once
// The order of the per-frame update, apart from the work itself: which
// interface request is read when, each through its clearing accessor, once
// per frame. `Ui` is the interface (UIManager, or a fake in tests) and
// `Host` does the work (the Application, or a recorder in tests).
#include <cstdint>
#include <memory>

namespace orvane {

template <class Ui, class Host>
void runUpdateSteps(Ui& ui, Host& host) {
    // 1-2: state machine, then the status values the interface shows.
    host.stepStateMachine();
    host.pushStatusValues();

    // 3: File > "Export" and Ctrl+E raise the same request.
    const bool shortcut = host.takeExportShortcut();
    if (ui.isExportRequested() || shortcut) {
        ui.clearExportRequest();
        host.dispatchExportRequest();
    }
    // 4-5
    if (ui.consumeExitRequest()) host.requestQuit();
    if (host.takeExportConfirmed()) host.exportConfirmed();
    // 6: a mask headed for a layer, when the interface offers that request.
    if constexpr (requires { ui.takeMaskLayerRequest(); }) {
        if (auto request = ui.takeMaskLayerRequest()) host.exportMaskLayer(*request);
    }

    // 7: layer data only exists with a server; standalone leaves the
    // refresh request where it is.
    if (!host.isStandalone()) {
        host.updateLayerNodeParams();
        std::uint64_t layerNode = 0;
        if (ui.consumeLayerRefreshRequest(layerNode)) host.refreshLayer(layerNode);
    }

    // 8: graph runs. A freshly loaded heightmap is always taken, so it can
    // never end up on a node chosen later.
    if (ui.consumePreviewChanged()) host.onPreviewChanged();
    auto heightmap = ui.takePendingHeightmapData();
    const bool params = ui.consumeParamsChanged();
    if (params || heightmap) host.onParamsChanged(params, std::move(heightmap));
    if (ui.consumeGraphChanged()) host.onGraphChanged();
    host.runEditorChanges();

    // 9: block mesh.
    host.buildBlockMesh();

    // 10: brush export.
    if (ui.exportBrushRequested) {
        ui.exportBrushRequested = false;
        host.openBrushDialog();
    }
    host.takeBrushExport();

    // 11-13: settings writes.
    if (ui.consumeSettingsApplied()) host.applySettings();
    if (ui.consumeVisibilityChanged()) host.writeWindowState();
    if (ui.consumeFogApplied()) host.writeFog();

    // 14: made last, so this frame's camera move redraws this frame.
    host.redrawTest();
}

}  // namespace orvane
