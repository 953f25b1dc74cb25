// The order of the per-frame update, with a scripted interface and a host
// that records what it was asked to do.
#include "app/update_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nodes/heightmap_data.h"

namespace orvane {
namespace {

// Scripted interface for runUpdateSteps. It has no base class, so the step code must be generic
// over its type and finds these members by name; renaming one here breaks the build.
struct FakeUi {
    // Raised requests; each accessor clears its own.
    bool exportRequested = false, exit = false, layerRefresh = false, preview = false, params = false,
         graph = false, settingsApplied = false, visibility = false, fog = false;
    // Has no accessor in this struct: the step code reads and clears the field itself, which the
    // first test checks with EXPECT_FALSE after the frame.
    bool exportBrushRequested = false;
    std::shared_ptr<HeightmapData> heightmap;
    // Calls per accessor name, whether or not the request was raised. The export request is not
    // counted, because isExportRequested is a const query with a separate clear.
    std::map<std::string, int> reads;

    // Counts the read, then returns the old flag and leaves it false, so a second read in the same
    // frame would see nothing but would still show up as a count of 2.
    bool take(bool& f, const char* name) {
        ++reads[name];
        return std::exchange(f, false);
    }
    bool isExportRequested() const { return exportRequested; }
    void clearExportRequest() { exportRequested = false; }
    bool consumeExitRequest() { return take(exit, "exit"); }
    bool consumeLayerRefreshRequest(std::uint64_t& id) {
        // The id is written even when no refresh is pending; the caller must go by the return
        // value. 77 reappears in the log as "refresh 77".
        id = 77;
        return take(layerRefresh, "layer");
    }
    bool consumePreviewChanged() { return take(preview, "preview"); }
    bool consumeParamsChanged() { return take(params, "params"); }
    std::shared_ptr<HeightmapData> takePendingHeightmapData() {
        ++reads["heightmap"];
        // Moving out of a shared_ptr leaves it null, so the data is handed over once and the next
        // call returns null.
        return std::move(heightmap);
    }
    bool consumeGraphChanged() { return take(graph, "graph"); }
    bool consumeSettingsApplied() { return take(settingsApplied, "settings"); }
    bool consumeVisibilityChanged() { return take(visibility, "visibility"); }
    bool consumeFogApplied() { return take(fog, "fog"); }
};

// Host side of the script: each step appends a line to calls, so that order and number can be
// compared as one vector. The three flags are inputs set by the test.
struct Recorder {
    std::vector<std::string> calls;
    bool standalone = false;
    bool shortcut = false;
    bool confirmed = false;

    void log(std::string s) { calls.push_back(std::move(s)); }
    void stepStateMachine() { log("state"); }
    void pushStatusValues() { log("status"); }
    // One-shot, like takeExportConfirmed below: the flag is false again after the first read, so
    // it acts in a single frame.
    bool takeExportShortcut() { return std::exchange(shortcut, false); }
    void dispatchExportRequest() { log("export"); }
    void requestQuit() { log("quit"); }
    bool takeExportConfirmed() { return std::exchange(confirmed, false); }
    void exportConfirmed() { log("confirmed export"); }
    bool isStandalone() const { return standalone; }
    void updateLayerNodeParams() { log("layer params"); }
    void refreshLayer(std::uint64_t id) { log("refresh " + std::to_string(id)); }
    void onPreviewChanged() { log("run: preview"); }
    void onParamsChanged(bool params, std::shared_ptr<HeightmapData> hm) {
        // Encodes both arguments in one line: a heightmap without a parameter request reads "run:
        // params (none) +heightmap".
        log(std::string("run: params") + (params ? "" : " (none)") + (hm ? " +heightmap" : ""));
    }
    void onGraphChanged() { log("run: graph"); }
    void runEditorChanges() { log("editors"); }
    void buildBlockMesh() { log("mesh"); }
    void openBrushDialog() { log("brush dialog"); }
    void takeBrushExport() { log("brush"); }
    void applySettings() { log("apply settings"); }
    void writeWindowState() { log("write windowState"); }
    void writeFog() { log("write fog"); }
    void redrawTest() { log("redraw test"); }
    // A template because the request type belongs to the interface; only its layerName is needed.
    template <class R>
    void exportMaskLayer(const R& r) {
        log("mask to layer " + r.layerName);
    }
};

// An interface that also parks mask-to-layer requests.
struct MaskRequest {
    std::string layerName;
};
// FakeUi lacks takeMaskLayerRequest, yet runUpdateSteps compiles with both types, so the mask step
// has to be left out at compile time for interfaces without the method.
struct FakeUiWithMaskRequests : FakeUi {
    std::optional<MaskRequest> mask;
    std::optional<MaskRequest> takeMaskLayerRequest() {
        ++reads["mask"];
        // Exchanging with nullopt empties the optional; a plain move would leave it engaged with a
        // moved-from string, and the request would repeat in the next frame.
        return std::exchange(mask, std::nullopt);
    }
};

TEST(UpdateSteps, EveryRequestOfOneFrameInOrderOnce) {
    FakeUi ui;
    ui.exportRequested = ui.exit = ui.layerRefresh = ui.preview = ui.params = ui.graph = true;
    ui.settingsApplied = ui.visibility = ui.fog = ui.exportBrushRequested = true;
    ui.heightmap = std::make_shared<HeightmapData>();
    Recorder host;
    host.confirmed = true;
    runUpdateSteps(ui, host);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"state", "status", "export", "quit", "confirmed export", "layer params",
                                        "refresh 77", "run: preview", "run: params +heightmap", "run: graph",
                                        "editors", "mesh", "brush dialog", "brush", "apply settings",
                                        "write windowState", "write fog", "redraw test"}));
    // One read per frame for each counted accessor; the names come from the map, so an accessor
    // that was not called at all is caught by the call list above instead.
    for (const auto& [name, count] : ui.reads) EXPECT_EQ(count, 1) << name;
    EXPECT_FALSE(ui.exportRequested);
    EXPECT_FALSE(ui.exportBrushRequested);

    // Nothing raised: the next frame handles nothing again.
    host.calls.clear();
    // What remains are the unconditional steps. "brush" stays although "brush dialog" is gone: the
    // export is polled each frame, the dialog opens on request.
    runUpdateSteps(ui, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"state", "status", "layer params", "editors", "mesh", "brush",
                                                    "redraw test"}));
}

TEST(UpdateSteps, ShortcutIsTheSameExportRequestAndStandaloneKeepsLayerRefresh) {
    FakeUi ui;
    ui.layerRefresh = true;
    Recorder host;
    host.standalone = true;
    host.shortcut = true;
    runUpdateSteps(ui, host);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "export"), 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "layer params"), 0);
    // In standalone mode the layer steps are skipped as a whole, so the flag is left raised
    // instead of being read and lost.
    EXPECT_TRUE(ui.layerRefresh) << "the refresh request is not consumed in standalone mode";
    // Both sources at once still dispatch one export.
    ui.exportRequested = true;
    host.shortcut = true;
    host.calls.clear();
    runUpdateSteps(ui, host);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "export"), 1);
}

TEST(UpdateSteps, MaskToLayerRequestComesAfterTheConfirmedExportAndBeforeLayers) {
    FakeUiWithMaskRequests ui;
    ui.mask = MaskRequest{"Trees"};
    Recorder host;
    host.confirmed = true;
    runUpdateSteps(ui, host);
    // The first five calls are enough to place the mask step; the steps after them are covered by
    // the first test.
    const std::vector<std::string> head(host.calls.begin(), host.calls.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"state", "status", "confirmed export", "mask to layer Trees",
                                              "layer params"}));
    EXPECT_FALSE(ui.mask);
    host.calls.clear();
    runUpdateSteps(ui, host);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "mask to layer Trees"), 0);
}

TEST(UpdateSteps, PendingHeightmapIsTakenEvenWithoutAParameterRequest) {
    FakeUi ui;
    ui.heightmap = std::make_shared<HeightmapData>();
    Recorder host;
    runUpdateSteps(ui, host);
    EXPECT_FALSE(ui.heightmap);
    // ui.params was never raised, hence " (none)": the heightmap alone is enough to trigger
    // onParamsChanged.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "run: params (none) +heightmap"), host.calls.end());
}

}  // namespace
}  // namespace orvane
