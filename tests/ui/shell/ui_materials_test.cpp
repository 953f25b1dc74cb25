// The Terrain node's material list and the "Export as Brush" dialog.
#include <gtest/gtest.h>

#include "ui_driver.h"

using namespace orvane;
using orvane::test::UiDriver;

TEST(MaterialKeys, NamesAndLowerBounds) {
    EXPECT_EQ(materialTerrainKey(12), "Mat12_Terrain");
    EXPECT_EQ(materialMaxKey(0), "Mat0_Max");
    // Material 0 reads its own Mat0_Min, and a later one starts where the one before it ends:
    // material 1 gives Mat0_Max = 0.5, material 2 gives Mat1_Max = 0.8. Material 5 would need
    // Mat4_Max, which this map lacks.
    const ParamMap p = {{"Mat0_Min", 0.2f}, {"Mat0_Max", 0.5f}, {"Mat1_Max", 0.8f}};
    EXPECT_FLOAT_EQ(materialMin(p, 0), 0.2f);
    EXPECT_FLOAT_EQ(materialMin(p, 1), 0.5f);
    EXPECT_FLOAT_EQ(materialMin(p, 2), 0.8f);
    EXPECT_FLOAT_EQ(materialMin(p, 5), 0.0f);  // missing counts as 0
    EXPECT_FLOAT_EQ(materialMin({}, 0), 0.0f);
}

namespace {

struct MaterialFixture : ::testing::Test {
    void SetUp() override {
        d = std::make_unique<UiDriver>(1280, 900);
        // The lambda captures the fixture, so a params or scrollToEnd value set by a test takes
        // effect with the next frame drawn.
        d->body = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(350, 880));
            ImGui::Begin("T", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            d->ui.drawMaterialList(params);
            // ImGui applies a scroll target at the window's next Begin and takes the scroll range
            // from contents measured earlier, so tests that need the end of the list must run a
            // few frames first.
            if (scrollToEnd) ImGui::SetScrollY(ImGui::GetScrollMaxY());
            ImGui::End();
        };
    }
    // Path parts mix integers and labels: {0, "X"} is the "X" of material 0. The index keeps apart
    // the rows' otherwise equal labels.
    std::optional<ImVec2> find(std::initializer_list<UiDriver::IdPart> path) {
        return d->find("T", UiDriver::idPath("T", path), {15, 60, 150, 250, 320, 330, 335});
    }
    void clickAdd() {
        // Looked up on every call, since an added material can move the button.
        const auto at = find({"+ Add Material"});
        ASSERT_TRUE(at.has_value());
        d->click(*at);
        d->frames(2);
    }
    // Absent keys give -99, so they can't pass for a stored 0, and the lookup never inserts a key
    // as operator[] would.
    float get(const std::string& k) { return params.count(k) ? params.at(k) : -99.0f; }

    ParamMap params;
    bool scrollToEnd = false;
    // Declared after params and therefore destroyed first, while the map that its body draws from
    // still exists.
    std::unique_ptr<UiDriver> d;
};

}  // namespace

TEST_F(MaterialFixture, NewNodeAndAddingSplitsTheLastRange) {
    // Nothing is clicked yet: drawing the list over an empty map is what writes these defaults, a
    // single material covering 0 to 1.
    d->frames(2);
    EXPECT_FLOAT_EQ(get("MaterialCount"), 1);
    EXPECT_FLOAT_EQ(get("Mat0_Min"), 0);
    EXPECT_FLOAT_EQ(get("Mat0_Max"), 1);
    EXPECT_FLOAT_EQ(get("Mat0_Terrain"), 0);
    EXPECT_FALSE(find({0, "X"}).has_value());  // one material: no remove button

    // Drops a change flag left from the first frames, so the one seen below can only come from the
    // click.
    d->ui.consumeParamsChanged();
    clickAdd();
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    EXPECT_FLOAT_EQ(get("MaterialCount"), 2);
    // The last range is halved and the earlier ones stay: 0 to 1 splits at 0.5, then the second
    // click splits 0.5 to 1 at 0.75.
    EXPECT_FLOAT_EQ(get("Mat0_Max"), 0.5f);
    EXPECT_FLOAT_EQ(get("Mat1_Max"), 1.0f);
    clickAdd();
    EXPECT_FLOAT_EQ(get("Mat1_Max"), 0.75f);
    EXPECT_FLOAT_EQ(get("Mat2_Max"), 1.0f);
    EXPECT_TRUE(find({0, "X"}).has_value());
}

TEST_F(MaterialFixture, AddStopsAtSixteen) {
    params = {{"MaterialCount", 15}};
    scrollToEnd = true;
    d->frames(3);
    const auto at = find({"+ Add Material"});
    ASSERT_TRUE(at.has_value());
    d->click(*at);
    EXPECT_FLOAT_EQ(get("MaterialCount"), 16);
    d->frames(3);
    // At the limit the button can still be found, but its click must leave the count at 16 and
    // write no Mat16 key, as indices run from 0 to 15.
    const auto again = find({"+ Add Material"});
    ASSERT_TRUE(again.has_value());
    d->click(*again);
    EXPECT_FLOAT_EQ(get("MaterialCount"), 16);
    EXPECT_EQ(params.count("Mat16_Max"), 0u);
}

TEST_F(MaterialFixture, RemovingMaterials) {
    struct Case {
        int remove;
        float wantMax0, wantMax1;
        float wantTerrain0;
    };
    // Maxima 0.3, 0.6, 1 with terrains 10, 11, 12.
    const Case cases[] = {{1, 0.6f, 1.0f, 10}, {0, 0.6f, 1.0f, 11}, {2, 0.3f, 1.0f, 10}};
    for (const Case& c : cases) {
        // The whole map is replaced, so each case starts from the same three materials and not
        // from the previous case's result.
        params = {{"MaterialCount", 3},   {"Mat0_Min", 0.1f},    {"Mat0_Max", 0.3f},     {"Mat1_Max", 0.6f},
                  {"Mat2_Max", 1.0f},     {"Mat0_Terrain", 10},  {"Mat1_Terrain", 11},   {"Mat2_Terrain", 12}};
        d->frames(2);
        const auto at = find({c.remove, "X"});
        ASSERT_TRUE(at.has_value()) << c.remove;
        d->click(*at);
        EXPECT_FLOAT_EQ(get("MaterialCount"), 2) << c.remove;
        EXPECT_FLOAT_EQ(get("Mat0_Max"), c.wantMax0) << c.remove;
        EXPECT_FLOAT_EQ(get("Mat1_Max"), c.wantMax1) << c.remove;
        EXPECT_FLOAT_EQ(get("Mat0_Terrain"), c.wantTerrain0) << c.remove;
        // The overall lower bound outlives its material: with material 0 gone, the new first one
        // starts at 0.1 and not at its former start of 0.3.
        EXPECT_FLOAT_EQ(get("Mat0_Min"), 0.1f) << c.remove;
        // The keys of the old last index are erased and not just left behind beyond the new count.
        EXPECT_EQ(params.count("Mat2_Max"), 0u) << c.remove;
        EXPECT_EQ(params.count("Mat2_Terrain"), 0u) << c.remove;
    }
}

TEST_F(MaterialFixture, OlderFormIsConverted) {
    params = {{"Terrain", 7}, {"Threshold", 0.4f}};
    // Drawing does the conversion. The old keys are erased with it, so later frames have nothing
    // left to convert.
    d->frames(1);
    EXPECT_FLOAT_EQ(get("Mat0_Terrain"), 7);
    EXPECT_FLOAT_EQ(get("Mat0_Min"), 0.4f);
    EXPECT_EQ(params.count("Terrain"), 0u);
    EXPECT_EQ(params.count("Threshold"), 0u);
}

TEST_F(MaterialFixture, TerrainChoiceStoresOrdinal) {
    // Rock sits at position 1 but has ordinal 8, so the check at the end can tell a stored ordinal
    // from a stored position.
    d->ui.terrainTypeList = {{"Grass", "GRASS", 0, 0x00FF00}, {"Rock", "ROCK", 8, 0x808080}};
    params = {{"MaterialCount", 2}, {"Mat0_Max", 0.5f}, {"Mat1_Max", 1.0f}, {"Mat0_Terrain", 0}};
    d->frames(2);
    // A missing terrain key takes the first entry's ordinal.
    EXPECT_FLOAT_EQ(get("Mat1_Terrain"), 0);
    const auto combo = find({1, "##terrain"});
    ASSERT_TRUE(combo.has_value());
    d->click(*combo);
    // ImGui draws an open combo list in a popup window of its own, so the entry is searched there
    // and not in "T".
    const auto e = d->find("##Combo_00", UiDriver::idPath("##Combo_00", {1, "Rock"}), {10});
    ASSERT_TRUE(e.has_value());
    d->ui.consumeParamsChanged();
    d->click(*e);
    EXPECT_FLOAT_EQ(get("Mat1_Terrain"), 8);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
}

TEST_F(MaterialFixture, RaisingAMaxPushesTheNextOne) {
    params = {{"MaterialCount", 2}, {"Mat0_Min", 0}, {"Mat0_Max", 0.5f}, {"Mat1_Max", 0.7f}};
    d->frames(2);
    // Typed in (Ctrl+click) so the value is exact.
    const auto at = find({0, "##max"});
    ASSERT_TRUE(at.has_value());
    d->typeIntoField(*at, "0.8");
    EXPECT_NEAR(get("Mat0_Max"), 0.8f, 1e-6f);
    // Maxima have to keep rising: 0.7 lies below the new 0.8, so the next max moves to 0.8 plus a
    // gap of 0.001.
    EXPECT_NEAR(get("Mat1_Max"), 0.801f, 1e-6f);
}

TEST(BrushExport, PathsAndAspectHelpers) {
    // The extension is recognised in any letter case (the save dialog hands
    // back the name as shown, "X.PNG"); a name that only ends in "png" gets it.
    const struct {
        const char* chosen;
        const char* written;
    } paths[] = {
        {"/tmp/a.png", "/tmp/a.png"},   {"/tmp/a.PNG", "/tmp/a.PNG"},   {"C:\\b\\X.Png", "C:\\b\\X.Png"},
        {"/tmp/a.pNg", "/tmp/a.pNg"},   {"/tmp/a", "/tmp/a.png"},       {"png", "png.png"},
        {"/tmp/aPNG", "/tmp/aPNG.png"}, {"/tmp/a.PNG.txt", "/tmp/a.PNG.txt.png"},
    };
    for (const auto& c : paths) EXPECT_EQ(brushExportPath(c.chosen), c.written) << c.chosen;
    EXPECT_EQ(brushHeightForWidth(1000, 2.0f), 500);
    EXPECT_EQ(brushWidthForHeight(333, 2.0f), 666);
    EXPECT_EQ(brushHeightForWidth(0, 2.0f), 1);
    // The width is raised to 1 before the division, giving 1 / 0.5 = 2. Limiting only the result
    // would turn -10 into 1.
    EXPECT_EQ(brushHeightForWidth(-5, 0.5f), 2);
    // A world of width 0 gives aspect 0: the other side must stay sane.
    EXPECT_EQ(brushHeightForWidth(64, 0.0f), 64);
}

namespace {
struct BrushDialogFixture : ::testing::Test {
    void SetUp() override {
        d = std::make_unique<UiDriver>(1280, 800);
        d->body = [this] { d->ui.drawBrushExportDialog(); };
        // Raised by hand so that a test can see it lowered again once the dialog is up.
        d->ui.exportBrushRequested = true;
        d->ui.openBrushExportDialog(2048, 1024);
        d->frames(3);
    }
    std::optional<ImVec2> find(std::initializer_list<std::string> path) {
        return d->find("Export as Brush", UiDriver::idIn("Export as Brush", path), {15, 60, 150, 250});
    }
    // Clicks into the field, selects all and types, staying in the field.
    void typeWithoutLeaving(std::initializer_list<std::string> path, const std::string& text) {
        const auto at = find(path);
        ASSERT_TRUE(at.has_value());
        d->click(*at);
        d->h.setCtrl(true);
        d->h.keyDown(ImGuiKey_A);
        d->frame();
        d->h.keyUp(ImGuiKey_A);
        // Ctrl has to be up before the text is sent, because ImGui text fields ignore characters
        // typed while it is held.
        d->h.setCtrl(false);
        for (char c : text) d->h.typeChar(static_cast<unsigned char>(c));
        d->frame();
    }
    void typeInto(std::initializer_list<std::string> path, const std::string& text) {
        typeWithoutLeaving(path, text);
        // This helper ends the edit with Enter; tests about leaving a field by a click use
        // typeWithoutLeaving directly.
        d->h.keyDown(ImGuiKey_Enter);
        d->frame();
        d->h.keyUp(ImGuiKey_Enter);
        d->frames(2);
    }
    std::unique_ptr<UiDriver> d;
};
}  // namespace

TEST_F(BrushDialogFixture, SizeFollowsTheWorldAspect) {
    EXPECT_FALSE(d->ui.exportBrushRequested);
    EXPECT_TRUE(d->ui.brushDialogOpen());
    // 2048 / 1024 from SetUp. The edits below follow this ratio: width 1000 gives height 500,
    // height 333 gives width 666.
    EXPECT_FLOAT_EQ(d->ui.brushAspect(), 2.0f);
    typeInto({"Width", ""}, "1000");
    EXPECT_EQ(d->ui.brushWidth(), 1000);
    EXPECT_EQ(d->ui.brushHeight(), 500);
    typeInto({"Height", ""}, "333");
    EXPECT_EQ(d->ui.brushWidth(), 666);
    // A negative width is held at 1. Its linked height would be 0.5, so the height needs a lower
    // limit of its own.
    typeInto({"Width", ""}, "-4");
    EXPECT_EQ(d->ui.brushWidth(), 1);
    EXPECT_GE(d->ui.brushHeight(), 1);
}

// A value typed into one field and left by clicking straight into the other
// field: the link sets the other field, and that field, just activated on
// its old value, must not write the old value back (which made the linked
// size of the old width win over the typed height).
TEST_F(BrushDialogFixture, TypedSizeSurvivesClickingIntoTheOtherField) {
    const auto width = find({"Width", ""});
    const auto height = find({"Height", ""});
    ASSERT_TRUE(width && height);
    typeWithoutLeaving({"Height", ""}, "333");
    // The width field still held 2048 when it was clicked. Writing that back would set the height
    // to 1024 again and lose the typed 333.
    d->click(*width);
    d->frames(2);
    EXPECT_EQ(d->ui.brushHeight(), 333);
    EXPECT_EQ(d->ui.brushWidth(), 666);
    d->click(*height);  // leave the width field unchanged
    d->frames(2);
    EXPECT_EQ(d->ui.brushHeight(), 333);
    EXPECT_EQ(d->ui.brushWidth(), 666);

    // The same in the other direction: the old height of 333 must not bring the width back to 666.
    typeWithoutLeaving({"Width", ""}, "1000");
    d->click(*height);
    d->frames(2);
    EXPECT_EQ(d->ui.brushWidth(), 1000);
    EXPECT_EQ(d->ui.brushHeight(), 500);
    d->click(*width);
    d->frames(2);
    EXPECT_EQ(d->ui.brushWidth(), 1000);
    EXPECT_EQ(d->ui.brushHeight(), 500);
}

TEST_F(BrushDialogFixture, ExportHandsOneRequestAndCancelledDialogKeepsTheModal) {
    // This position is used for both export clicks, so the test relies on the button staying in
    // place when the dialog is opened again.
    const auto exportAt = find({"Export"});
    ASSERT_TRUE(exportAt.has_value());
    d->dialogAnswer.clear();  // the save dialog is cancelled
    d->click(*exportAt);
    EXPECT_TRUE(d->ui.brushDialogOpen());
    EXPECT_FALSE(d->ui.takeBrushExportRequest().has_value());
    // The save dialog was really asked for, so the missing request above comes from the cancelled
    // answer and not from a click that missed.
    ASSERT_FALSE(d->requests.empty());
    EXPECT_TRUE(d->requests.back().save);
    EXPECT_EQ(d->requests.back().filter.name, "PNG Images");
    EXPECT_EQ(d->requests.back().filter.extensions, "png");
    EXPECT_EQ(d->requests.back().defaultName, "heightmap.png");

    d->ui.openBrushExportDialog(2048, 1024);
    d->dialogAnswer = "/tmp/out/Brush.PNG";
    d->click(*exportAt);
    EXPECT_FALSE(d->ui.brushDialogOpen());
    auto req = d->ui.takeBrushExportRequest();
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(req->path, "/tmp/out/Brush.PNG");  // the extension in any letter case is kept
    EXPECT_EQ(req->width, 2048);
    EXPECT_EQ(req->height, 1024);
    EXPECT_FALSE(req->sixteenBit);
    EXPECT_FALSE(d->ui.takeBrushExportRequest().has_value());  // taken once
}

TEST_F(BrushDialogFixture, FormatIsKeptAndCancelMakesNoRequest) {
    const auto combo = find({"Format"});
    ASSERT_TRUE(combo.has_value());
    d->click(*combo);
    // ImGui numbers combo popups by nesting depth. The modal is itself a popup, so the list is
    // "##Combo_01" here, while a combo in a plain window opens "##Combo_00".
    const auto e = d->find("##Combo_01", UiDriver::idPath("##Combo_01", {1, "PNG 16-bit"}), {10});
    ASSERT_TRUE(e.has_value());
    d->click(*e);
    EXPECT_EQ(d->ui.brushFormat(), 1);
    const auto cancel = find({"Cancel"});
    ASSERT_TRUE(cancel.has_value());
    d->click(*cancel);
    EXPECT_FALSE(d->ui.brushDialogOpen());
    EXPECT_FALSE(d->ui.takeBrushExportRequest().has_value());

    // Opening again takes the new size but keeps the format chosen before, even though that dialog
    // was cancelled.
    d->ui.openBrushExportDialog(512, 256);
    d->frames(3);
    EXPECT_EQ(d->ui.brushFormat(), 1);
    EXPECT_EQ(d->ui.brushWidth(), 512);
    // Given without an extension, so the request's path shows that the dialog adds ".png" as
    // brushExportPath does.
    d->dialogAnswer = "/tmp/b";
    const auto exportAt = find({"Export"});
    ASSERT_TRUE(exportAt.has_value());
    d->click(*exportAt);
    auto req = d->ui.takeBrushExportRequest();
    ASSERT_TRUE(req.has_value());
    EXPECT_TRUE(req->sixteenBit);
    EXPECT_EQ(req->path, "/tmp/b.png");
}
