// Preset bar: snapshot comparison, loading, saving, "Save As" with the
// overwrite modal, deletion, and the bar following the shown node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"
#include "ui_driver.h"

using namespace orvane;
using orvane::test::UiDriver;

TEST(PresetSnapshot, ComparisonTable) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        ParamMap node, snap;
        CurveMap nodeCurves, snapCurves;
        bool want;
    };
    const Case cases[] = {
        {"equal", {{"A", 1}}, {{"A", 1}}, {}, {}, true},
        {"one value changed", {{"A", 2}}, {{"A", 1}}, {}, {}, false},
        {"key added to the node after the snapshot", {{"A", 1}, {"B", 5}}, {{"A", 1}}, {}, {}, true},
        {"key gone from the node", {}, {{"A", 1}}, {}, {}, true},
        {"NaN never matches", {{"A", nan}}, {{"A", nan}}, {}, {}, false},
        {"curve point moved", {}, {}, {{"C", {{0, 0}, {1, 1}}}}, {{"C", {{0, 0}, {1, 0.5f}}}}, false},
        {"curve point added", {}, {}, {{"C", {{0, 0}, {0.5f, 0.5f}, {1, 1}}}}, {{"C", {{0, 0}, {1, 1}}}}, false},
        {"curve equal", {}, {}, {{"C", {{0, 0}, {1, 1}}}}, {{"C", {{0, 0}, {1, 1}}}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paramsMatchSnapshot(c.node, c.snap, c.nodeCurves, c.snapCurves), c.want) << c.what;
}

namespace {

// One Noise node in the graph, its preset bar in window "T" and the two
// modals, as the Properties panel and the frame draw them.
struct PresetBarFixture : ::testing::Test {
    void SetUp() override {
        d = std::make_unique<UiDriver>(1280, 800);
        // Every test gets its own preset folder.
        base = std::string("base_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        d->ui.initPresets(base);
        nodeA = addNode();
        nodeB = addNode();
        // Every text a frame draws, to read what the user is shown: the
        // library's log of rendered text, handed over as clipboard text.
        // The library ends its log at the end of each window.
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = &shown;
        io.SetClipboardTextFn = [](void* out, const char* text) { *static_cast<std::string*>(out) += text; };
        d->body = [this] {
            shown.clear();
            ImGui::LogToClipboard();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("T", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            if (GraphNode* n = d->ui.graph.findNode(shownNode)) d->ui.drawPresetBar(ActionNoise, *n);
            ImGui::End();
            ImGui::LogToClipboard();
            if (d->ui.deletePresetConfirmOpen()) d->ui.drawDeletePresetConfirm();
            ImGui::LogToClipboard();
            if (d->ui.overwritePresetConfirmOpen()) d->ui.drawOverwritePresetConfirm();
            ImGui::LogFinish();
        };
        shownNode = nodeA;
        d->frames(2);
    }
    uint64_t addNode() {
        GraphNode n;
        n.id = d->ui.graph.nextId++;
        n.typeId = ActionNoise;
        n.params = {{"Scale", 1.0f}, {"Seed", 3.0f}};
        d->ui.graph.nodes.push_back(n);
        return n.id;
    }
    GraphNode& node(uint64_t id) { return *d->ui.graph.findNode(id); }
    std::optional<ImVec2> find(const char* window, std::initializer_list<std::string> path) {
        return d->find(window, UiDriver::idIn(window, path), {15, 60, 150, 250, 350});
    }
    void clickIn(const char* window, std::initializer_list<std::string> path) {
        const auto at = find(window, path);
        ASSERT_TRUE(at.has_value()) << window << " " << *path.begin();
        d->click(*at);
    }
    void choosePreset(const std::string& name) {
        clickIn("T", {"##preset"});
        const auto at = d->find("##Combo_00", UiDriver::idPath("##Combo_00", {0, name}), {10});
        ASSERT_TRUE(at.has_value()) << name;
        d->click(*at);
        d->frames(2);
    }
    void typeName(const std::string& text, bool enter) {
        clickIn("T", {"##presetname"});
        for (const char* p = text.c_str(); *p;) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            d->h.typeChar(c);
        }
        d->frame();
        if (enter) {
            d->h.keyDown(ImGuiKey_Enter);
            d->frame();
            d->h.keyUp(ImGuiKey_Enter);
            d->frames(2);
        }
    }
    std::string presetPath(const std::string& stem) { return d->ui.presetStore().folderPath(ActionNoise) + "/" + stem + ".json"; }

    bool showsText(const std::string& text) const { return shown.find(text) != std::string::npos; }

    std::unique_ptr<UiDriver> d;
    uint64_t nodeA = 0, nodeB = 0, shownNode = 0;
    std::string base;
    std::string shown;  // the texts of the last frame
};

}  // namespace

TEST_F(PresetBarFixture, LoadThenSaveOnlyWhileModified) {
    ASSERT_TRUE(d->ui.presetStore().savePreset(ActionNoise, "Rocky", {{"Scale", 7.0f}}, nullptr, false));
    d->frames(2);
    d->ui.consumeParamsChanged();
    choosePreset("Rocky");
    EXPECT_FLOAT_EQ(node(nodeA).params["Scale"], 7.0f);
    EXPECT_FLOAT_EQ(node(nodeA).params["Seed"], 3.0f);  // keys the file lacks stay
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    ASSERT_NE(d->ui.presetSelection(nodeA), nullptr);
    EXPECT_EQ(d->ui.presetSelection(nodeA)->presetIndex, 0);

    // Unmodified: "Save" is disabled.
    const auto saveAt = find("T", {"Save"});
    ASSERT_TRUE(saveAt.has_value());
    d->hoveredAt(*saveAt);
    EXPECT_TRUE(GImGui->HoveredIdDisabled);
    node(nodeA).params["Scale"] = 8.0f;
    d->hoveredAt(*saveAt);
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    node(nodeA).params["Scale"] = 7.0f;  // back to the loaded value
    d->hoveredAt(*saveAt);
    EXPECT_TRUE(GImGui->HoveredIdDisabled);
    // A key the snapshot lacks does not count as a change.
    node(nodeA).params["Extra"] = 1.0f;
    d->hoveredAt(*saveAt);
    EXPECT_TRUE(GImGui->HoveredIdDisabled);

    node(nodeA).params["Scale"] = 9.0f;
    d->frames(2);
    clickIn("T", {"Save"});
    ParamMap loaded;
    ASSERT_TRUE(d->ui.presetStore().loadPreset(ActionNoise, 0, loaded, nullptr));
    EXPECT_FLOAT_EQ(loaded["Scale"], 9.0f);
    // The snapshot follows the save: a second change is needed to save again.
    EXPECT_FLOAT_EQ(d->ui.presetSelection(nodeA)->paramsSnapshot.at("Scale"), 9.0f);
}

TEST_F(PresetBarFixture, SaveAsNewAndOverExistingName) {
    clickIn("T", {"Save As"});
    ASSERT_TRUE(d->ui.presetSaveAsOpen());
    // Enter on an empty name does nothing.
    typeName("", true);
    EXPECT_TRUE(d->ui.presetSaveAsOpen());
    EXPECT_TRUE(d->ui.presetStore().presetsFor(ActionNoise).empty());

    typeName("Dunes", true);
    ASSERT_EQ(d->ui.presetStore().presetsFor(ActionNoise).size(), 1u);
    EXPECT_FALSE(d->ui.presetSaveAsOpen());
    EXPECT_EQ(d->ui.presetSelection(nodeA)->presetIndex, 0);

    // The same name again asks first; Cancel keeps the field and the name.
    node(nodeA).params["Scale"] = 4.0f;
    clickIn("T", {"Save As"});
    typeName("Dunes", true);
    ASSERT_TRUE(d->ui.overwritePresetConfirmOpen());
    clickIn("Overwrite Preset", {"Cancel"});
    EXPECT_FALSE(d->ui.overwritePresetConfirmOpen());
    EXPECT_TRUE(d->ui.presetSaveAsOpen());
    EXPECT_STREQ(d->ui.presetNameBuffer(), "Dunes");

    clickIn("T", {"OK"});
    ASSERT_TRUE(d->ui.overwritePresetConfirmOpen());
    clickIn("Overwrite Preset", {"Overwrite"});
    EXPECT_FALSE(d->ui.overwritePresetConfirmOpen());
    EXPECT_FALSE(d->ui.presetSaveAsOpen());
    ParamMap loaded;
    ASSERT_TRUE(d->ui.presetStore().loadPreset(ActionNoise, 0, loaded, nullptr));
    EXPECT_FLOAT_EQ(loaded["Scale"], 4.0f);
}

// A name written like a path still saves, inside the type's folder, under
// the stem of its letters and digits; the dialog closes as after any save.
TEST_F(PresetBarFixture, NamesThatLookLikePathsSaveInsideTheFolder) {
    clickIn("T", {"Save As"});
    typeName("../outside", true);
    ASSERT_EQ(d->ui.presetStore().presetsFor(ActionNoise).size(), 1u);
    EXPECT_EQ(d->ui.presetStore().presetsFor(ActionNoise)[0].name, "../outside");
    EXPECT_FALSE(d->ui.presetSaveAsOpen());
    EXPECT_TRUE(std::filesystem::exists(presetPath("outside")));
    EXPECT_FALSE(std::filesystem::exists(base + "/presets/outside.json"));
}

TEST_F(PresetBarFixture, DeleteResetsTheSelection) {
    ASSERT_TRUE(d->ui.presetStore().savePreset(ActionNoise, "Hills", {{"Scale", 2.0f}}, nullptr, false));
    d->frames(2);
    choosePreset("Hills");
    ASSERT_EQ(d->ui.presetSelection(nodeA)->presetIndex, 0);
    clickIn("T", {"Delete"});
    ASSERT_TRUE(d->ui.deletePresetConfirmOpen());
    clickIn("Delete Preset", {"Delete"});
    EXPECT_FALSE(d->ui.deletePresetConfirmOpen());
    EXPECT_TRUE(d->ui.presetStore().presetsFor(ActionNoise).empty());
    EXPECT_FALSE(std::filesystem::exists(presetPath("hills")));
    EXPECT_EQ(d->ui.presetSelection(nodeA)->presetIndex, -1);
    EXPECT_TRUE(d->ui.presetSelection(nodeA)->paramsSnapshot.empty());
}

TEST_F(PresetBarFixture, AnotherNodeClosesSaveAsAndDeletionForgetsSelection) {
    clickIn("T", {"Save As"});
    typeName("Half", false);
    shownNode = nodeB;
    d->frames(2);
    EXPECT_FALSE(d->ui.presetSaveAsOpen());
    EXPECT_STREQ(d->ui.presetNameBuffer(), "");

    ASSERT_NE(d->ui.presetSelection(nodeA), nullptr);
    d->ui.onNodeDeleted(nodeA);
    EXPECT_EQ(d->ui.presetSelection(nodeA), nullptr);
}

// Names that share one file ("Größe" and "Grüße" both give gre.json, "Con"
// and "con." con_.json): the question names the preset the save would
// replace; the plain question stays for the stored name itself. The
// overwrite replaces the file's preset by the typed one.
TEST_F(PresetBarFixture, OverwriteQuestionNamesThePresetItReplaces) {
    const struct {
        const char* stored;
        const char* typed;
        const char* question;
    } cases[] = {
        {"Gr\u00f6\u00dfe", "Gr\u00fc\u00dfe", "Preset 'Gr\u00f6\u00dfe' will be replaced by 'Gr\u00fc\u00dfe'. Overwrite?"},
        {"Con", "con.", "Preset 'Con' will be replaced by 'con.'. Overwrite?"},
        {"Hills", "Hills", "Preset 'Hills' already exists. Overwrite?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(d->ui.presetStore().savePreset(ActionNoise, c.stored, {{"Scale", 1.0f}}, nullptr, false));
        d->frames(2);
        const std::size_t count = d->ui.presetStore().presetsFor(ActionNoise).size();
        clickIn("T", {"Save As"});
        typeName(c.typed, true);
        ASSERT_TRUE(d->ui.overwritePresetConfirmOpen());
        EXPECT_TRUE(showsText(c.question)) << shown;
        clickIn("Overwrite Preset", {"Overwrite"});
        EXPECT_FALSE(d->ui.overwritePresetConfirmOpen());
        const auto& list = d->ui.presetStore().presetsFor(ActionNoise);
        ASSERT_EQ(list.size(), count);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const PresetEntry& e) { return e.name == c.typed; }));
        if (std::string(c.stored) != c.typed) {
            EXPECT_TRUE(std::none_of(list.begin(), list.end(), [&](const PresetEntry& e) { return e.name == c.stored; }));
        }
    }
}

// A save that cannot replace its file says so in the bar, with the reason,
// and the old file stays as it was: "Save" over a file marked read-only
// (refused whoever runs the tool, root too) and "Save As" over a name
// whose file is a folder. A save that works clears the message.
TEST_F(PresetBarFixture, FailedSaveSaysWhyAndKeepsTheOldFile) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(d->ui.presetStore().savePreset(ActionNoise, "Rocky", {{"Scale", 7.0f}}, nullptr, false));
    d->frames(2);
    choosePreset("Rocky");
    const std::string rocky = presetPath("rocky");
    const std::string before = orvane::test::readFile(rocky);
    const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(rocky, writable, fs::perm_options::remove);
    node(nodeA).params["Scale"] = 9.0f;
    d->frames(2);
    clickIn("T", {"Save"});
    d->frames(1);
    EXPECT_TRUE(showsText("Preset 'Rocky' not saved: target is read-only")) << shown;
    EXPECT_EQ(orvane::test::readFile(rocky), before);
    fs::permissions(rocky, fs::perms::owner_write, fs::perm_options::add);
    clickIn("T", {"Save"});
    d->frames(1);
    EXPECT_FALSE(showsText("not saved")) << shown;
    EXPECT_NE(orvane::test::readFile(rocky), before);

    const std::string ridge = presetPath("ridge");
    fs::create_directories(ridge);
    clickIn("T", {"Save As"});
    typeName("Ridge", true);
    ASSERT_TRUE(d->ui.overwritePresetConfirmOpen());
    EXPECT_TRUE(showsText("File 'ridge.json' holds no preset and will be replaced by 'Ridge'. Overwrite?")) << shown;
    clickIn("Overwrite Preset", {"Overwrite"});
    d->frames(1);
    EXPECT_TRUE(showsText("Preset 'Ridge' not saved: not a regular file: " + ridge)) << shown;
    EXPECT_TRUE(fs::is_directory(ridge));
    EXPECT_TRUE(d->ui.presetSaveAsOpen());
    EXPECT_STREQ(d->ui.presetNameBuffer(), "Ridge");
}
