// Parameter widgets and the curve editor, driven through headless frames.
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <filesystem>

#include "fake_nodes.h"
#include "nodes/heightmap_data.h"
#include "ui/model/curve.h"
#include "ui_driver.h"

using namespace orvane;
using orvane::test::UiDriver;

namespace {

// Draws one node's widgets in a fixed window "T" at the top left.
struct ParamsFixture : ::testing::Test {
    void SetUp() override {
        test::registerFakeNodes();
        d = std::make_unique<UiDriver>(1280, 800);
        d->body = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 780));
            ImGui::Begin("T", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            d->ui.drawParamWidgets(type, params, strings, &curves);
            ImGui::End();
        };
        d->frames(2);
    }
    ImGuiID widget(const std::string& key) const { return UiDriver::idIn("T", {key, "##" + key}); }
    std::optional<ImVec2> find(const std::string& key) { return d->find("T", widget(key)); }

    int type = test::kFakeParamsType;
    ParamMap params;
    StringParamMap strings;
    CurveMap curves;
    std::unique_ptr<UiDriver> d;
};

}  // namespace

// Showing the panel never writes a parameter: keys the node lacks are shown
// at their declared defaults and stay absent until edited, so a run after
// the panel was shown is the run before it.
TEST_F(ParamsFixture, ShowingThePanelWritesNothingAndHiddenKeysAreNotDrawn) {
    d->frames(2);
    EXPECT_TRUE(params.empty());
    EXPECT_TRUE(curves.empty());
    EXPECT_TRUE(find("Secret").has_value());
    EXPECT_TRUE(find("Later").has_value());  // in the open-by-default group
    params["Flag"] = 1;
    d->frames(2);
    EXPECT_EQ(params.size(), 1u);
    EXPECT_FALSE(find("Secret").has_value());  // hidden by the node
    type = test::kFakeCurveType;
    d->frames(2);
    EXPECT_TRUE(curves.empty());
    EXPECT_EQ(params.size(), 1u);
}

TEST_F(ParamsFixture, IntegerDragRaisesParamsChangedOnceOnRelease) {
    const auto at = find("Count");
    ASSERT_TRUE(at.has_value());
    d->ui.consumeParamsChanged();
    d->press(*at);
    d->moveTo(*at, ImVec2(at->x + 200, at->y), 20);
    EXPECT_GT(params["Count"], 5.0f);
    EXPECT_LE(params["Count"], 10.0f);
    EXPECT_FALSE(d->ui.consumeParamsChanged());  // not while dragging
    d->release();
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    EXPECT_FALSE(d->ui.consumeParamsChanged());
    EXPECT_EQ(params["Count"], std::floor(params["Count"]));
}

TEST_F(ParamsFixture, DeclaredRangesHoldAlsoWhenTypedIn) {
    struct Case {
        const char* key;
        const char* typed;
        float want;
    };
    const Case cases[] = {
        {"Strength", "5", 1.0f},   // declared 0 ... 1
        {"Strength", "-3", 0.0f},
        {"Free", "-42.5", -42.5f},  // declared 0 ... 0: no limits
        {"Count", "99", 10.0f},     // integer, declared 0 ... 10
        {"Count", "-4", 0.0f},
    };
    for (const Case& c : cases) {
        const auto at = find(c.key);
        ASSERT_TRUE(at.has_value()) << c.key;
        d->ui.consumeParamsChanged();
        d->typeIntoField(*at, c.typed);
        EXPECT_FLOAT_EQ(params[c.key], c.want) << c.key << " typed " << c.typed;
        EXPECT_TRUE(d->ui.consumeParamsChanged()) << c.key;
    }
}

TEST_F(ParamsFixture, CheckboxWritesOneOrZero) {
    const ImGuiID id = UiDriver::idIn("T", {"Flag", "Flag"});
    const auto at = d->find("T", id);
    ASSERT_TRUE(at.has_value());
    d->ui.consumeParamsChanged();
    d->click(*at);
    EXPECT_FLOAT_EQ(params["Flag"], 1.0f);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    d->frames(2);
    d->click(*at);
    EXPECT_FLOAT_EQ(params["Flag"], 0.0f);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
}

// Choice lists come from the static labels or the WorldPainter lists; the
// terrain list stores the chosen type's ordinal, the others the index.
TEST_F(ParamsFixture, ChoiceListsAndStoredValues) {
    EXPECT_FALSE(find("Layer").has_value());  // empty lists show "Not available"
    d->ui.layerList = {{"Frost", 1}, {"Annotations", 15}, {"Trees", 15}};
    for (int ordinal : {0, 5, 7, 12}) d->ui.terrainTypeList.push_back({"T" + std::to_string(ordinal), "", ordinal, 0});
    d->ui.annotationColorList = {{1, "White", 0}, {2, "Orange", 0}};
    d->frames(2);

    struct Case {
        const char* key;
        const char* entry;
        float want;
    };
    const Case cases[] = {
        {"Mode", "Gamma", 2},
        {"Layer", "Trees", 2},
        {"Terrain Type", "T12", 12},  // position 3, ordinal 12
        {"Color", "Orange", 1},
    };
    for (const Case& c : cases) {
        const auto at = find(c.key);
        ASSERT_TRUE(at.has_value()) << c.key;
        d->click(*at);
        const ImGuiID entryId = UiDriver::idIn("##Combo_00", {c.entry});
        const auto e = d->find("##Combo_00", entryId, {10});
        ASSERT_TRUE(e.has_value()) << c.entry;
        d->ui.consumeParamsChanged();
        d->click(*e);
        EXPECT_FLOAT_EQ(params[c.key], c.want) << c.key;
        EXPECT_TRUE(d->ui.consumeParamsChanged()) << c.key;
        d->frames(2);
    }
}

TEST_F(ParamsFixture, TerrainIndexForOrdinal) {
    std::vector<TerrainTypeInfo> types;
    for (int ordinal : {0, 5, 7, 12, 5}) types.push_back({"", "", ordinal, 0});
    EXPECT_EQ(terrainIndexForOrdinal(types, 12), 3);
    EXPECT_EQ(terrainIndexForOrdinal(types, 5), 1);
    EXPECT_EQ(terrainIndexForOrdinal(types, 99), -1);
    EXPECT_EQ(terrainIndexForOrdinal({}, 0), -1);
}

// Connected: "Source" drawn but disabled while 0, sizes hidden; standalone:
// "Source" hidden, sizes shown. Skipped keys still get their defaults.
TEST_F(ParamsFixture, InputNodeSkipRules) {
    type = ActionInput;
    d->frames(2);
    EXPECT_EQ(params.count("Size X"), 0u);
    EXPECT_FALSE(find("Size X").has_value());
    // Disabled: a click opens no list.
    const auto source = find("Source");
    ASSERT_TRUE(source.has_value());
    d->click(*source);
    d->frames(2);
    EXPECT_EQ(ImGui::FindWindowByName("##Combo_00") ? ImGui::FindWindowByName("##Combo_00")->Active : false, false);
    params["Source"] = 1;
    d->frames(2);
    d->click(*source);
    d->frames(2);
    ASSERT_NE(ImGui::FindWindowByName("##Combo_00"), nullptr);
    EXPECT_TRUE(ImGui::FindWindowByName("##Combo_00")->Active);
    d->h.keyDown(ImGuiKey_Escape);
    d->frame();
    d->h.keyUp(ImGuiKey_Escape);
    d->frames(2);
    EXPECT_FALSE(find("Size Z").has_value());

    d->ui.standalone = true;
    d->frames(2);
    EXPECT_FALSE(find("Source").has_value());
    EXPECT_TRUE(find("Size X").has_value());
    EXPECT_TRUE(find("Size Z").has_value());
}

// A picked PNG sets the path, the pending heightmap and the sizes, the
// sizes held inside their declared range.
TEST_F(ParamsFixture, FileParameterLoadsHeightmap) {
    std::vector<unsigned char> pixels(1024 * 512, 128);
    ASSERT_EQ(lodepng_encode_file("wide.png", pixels.data(), 1024, 512, LCT_GREY, 8), 0u);

    struct Case {
        int type;
        const char* heightKey;
        float wantX, wantHeight;
    };
    const Case cases[] = {
        {ActionInput, "Size Z", 1024, 512},
        {ActionHeightmap, "Size Y", 512, 512},  // declared 1 ... 512
    };
    for (const Case& c : cases) {
        type = c.type;
        params.clear();
        strings.clear();
        d->ui.standalone = true;
        d->frames(2);
        const ImGuiID id = UiDriver::idIn("T", {"File", "Browse##File"});
        const auto at = d->find("T", id);
        ASSERT_TRUE(at.has_value());
        d->dialogAnswer = "wide.png";
        d->ui.consumeParamsChanged();
        d->click(*at);
        EXPECT_EQ(strings["File"], "wide.png");
        EXPECT_FLOAT_EQ(params["Size X"], c.wantX);
        EXPECT_FLOAT_EQ(params[c.heightKey], c.wantHeight);
        EXPECT_TRUE(d->ui.consumeParamsChanged());
        auto hm = d->ui.takePendingHeightmapData();
        ASSERT_NE(hm, nullptr);
        EXPECT_EQ(hm->width, 1024);
        EXPECT_EQ(hm->height, 512);
        EXPECT_EQ(d->ui.takePendingHeightmapData(), nullptr);
        ASSERT_FALSE(d->requests.empty());
        EXPECT_EQ(d->requests.back().filter.name, "PNG Images");
        EXPECT_EQ(d->requests.back().filter.extensions, "png");
        // No file yet: the dialog opens in the working folder.
        EXPECT_EQ(d->requests.back().defaultPath, std::filesystem::current_path().string());
    }
    // With a file chosen, in that file's folder.
    std::filesystem::create_directories("pictures");
    strings["File"] = (std::filesystem::current_path() / "pictures" / "a.png").string();
    d->dialogAnswer.clear();
    d->click(*d->find("T", UiDriver::idIn("T", {"File", "Browse##File"})));
    EXPECT_EQ(d->requests.back().defaultPath, (std::filesystem::current_path() / "pictures").string());

    // A file that does not decode keeps the path, raises the request and
    // leaves sizes and the pending heightmap alone.
    type = ActionHeightmap;
    params["Size X"] = 100;
    d->dialogAnswer = "missing.png";
    const auto at = d->find("T", UiDriver::idIn("T", {"File", "Browse##File"}));
    ASSERT_TRUE(at.has_value());
    d->click(*at);
    EXPECT_EQ(strings["File"], "missing.png");
    EXPECT_FLOAT_EQ(params["Size X"], 100);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    EXPECT_EQ(d->ui.takePendingHeightmapData(), nullptr);

    // A cancelled dialog changes nothing.
    d->dialogAnswer.clear();
    d->click(*at);
    EXPECT_EQ(strings["File"], "missing.png");
    EXPECT_FALSE(d->ui.consumeParamsChanged());
}

TEST(UiParams, FileDisplayName) {
    EXPECT_EQ(fileDisplayName("/a/b/c.png"), "c.png");
    EXPECT_EQ(fileDisplayName("C:\\maps\\h.png"), "h.png");
    EXPECT_EQ(fileDisplayName("mixed/dir\\x.png"), "x.png");
    EXPECT_EQ(fileDisplayName("plain.png"), "plain.png");
}

// ---- Curve editor ----

namespace {

struct CurveFixture : ParamsFixture {
    void SetUp() override {
        ParamsFixture::SetUp();
        type = test::kFakeCurveType;
        curves["Curve"] = curve::identity();  // as a new node has it
        d->frames(2);
        // Layout of "T": padding 8, the label line, then the 150 px canvas.
        const ImGuiID area = UiDriver::idIn("T", {"Curve", "##curve_area"});
        const ImGuiStyle& s = ImGui::GetStyle();
        origin = ImVec2(s.WindowPadding.x, s.WindowPadding.y + ImGui::GetFontSize() + s.ItemSpacing.y);
        width = 400 - 2 * s.WindowPadding.x;
        ASSERT_EQ(d->hoveredAt(ImVec2(origin.x + 1, origin.y + 1)), area);
        ASSERT_NE(d->hoveredAt(ImVec2(origin.x + 1, origin.y - 2)), area);
        ASSERT_EQ(d->hoveredAt(ImVec2(origin.x + width - 1, origin.y + 149)), area);
        ASSERT_NE(d->hoveredAt(ImVec2(origin.x + width + 1, origin.y + 100)), area);
    }
    ImVec2 at(float x, float y) const { return ImVec2(origin.x + x * width, origin.y + (1 - y) * 150); }
    Curve& pts() { return curves["Curve"]; }

    ImVec2 origin;
    float width = 0;
};

}  // namespace

// A node without the curve shows the diagonal; the first edit stores it
// with the new point.
TEST_F(CurveFixture, MissingCurveIsShownAsTheDiagonal) {
    curves.clear();
    d->frames(2);
    EXPECT_EQ(curves.count("Curve"), 0u);
    d->click(at(0.5f, 0.9f));
    ASSERT_EQ(pts().size(), 3u);
    EXPECT_EQ(pts()[0], glm::vec2(0, 0));
    EXPECT_EQ(pts()[2], glm::vec2(1, 1));
}

TEST_F(CurveFixture, ClickAddsSortedPoint) {
    d->ui.consumeParamsChanged();
    d->click(at(0.5f, 0.25f));
    ASSERT_EQ(pts().size(), 3u);
    EXPECT_NEAR(pts()[1].x, 0.5f, 0.01f);
    EXPECT_NEAR(pts()[1].y, 0.25f, 0.01f);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
}

TEST_F(CurveFixture, DragPastNeighbourReordersAndKeepsThePoint) {
    pts() = {{0, 0}, {0.3f, 0.3f}, {0.6f, 0.6f}, {1, 1}};
    d->frames(2);
    d->ui.consumeParamsChanged();
    d->press(at(0.3f, 0.3f));
    d->moveTo(at(0.3f, 0.3f), at(0.8f, 0.5f), 12);
    ASSERT_EQ(pts().size(), 4u);
    EXPECT_NEAR(pts()[1].x, 0.6f, 1e-6f);  // the neighbour did not move
    EXPECT_NEAR(pts()[2].x, 0.8f, 0.01f);
    EXPECT_FALSE(d->ui.consumeParamsChanged());  // live edit, no re-run yet
    d->moveTo(at(0.8f, 0.5f), at(0.9f, 0.4f), 4);  // the same point follows
    EXPECT_NEAR(pts()[1].x, 0.6f, 1e-6f);
    EXPECT_NEAR(pts()[2].x, 0.9f, 0.01f);
    EXPECT_NEAR(pts()[2].y, 0.4f, 0.01f);
    d->release();
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    EXPECT_TRUE(std::is_sorted(pts().begin(), pts().end(), [](auto a, auto b) { return a.x < b.x; }));
}

TEST_F(CurveFixture, PointsStayInsideTheUnitSquare) {
    d->press(at(1, 1));
    d->moveTo(at(1, 1), ImVec2(origin.x + width + 80, origin.y - 80), 8);
    d->release();
    EXPECT_EQ(pts().back(), glm::vec2(1, 1));
    d->press(at(0, 0));
    d->moveTo(at(0, 0), ImVec2(origin.x - 50, origin.y + 150 + 50), 8);
    d->release();
    EXPECT_EQ(pts().front(), glm::vec2(0, 0));
}

TEST_F(CurveFixture, RemoveAndPointLimits) {
    pts() = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
    d->frames(2);
    d->ui.consumeParamsChanged();
    d->click(at(0.5f, 0.5f), 1);
    ASSERT_EQ(pts().size(), 2u);
    EXPECT_TRUE(d->ui.consumeParamsChanged());
    d->click(at(1, 1), 1);  // two points: right clicks are ignored
    EXPECT_EQ(pts().size(), 2u);
    EXPECT_FALSE(d->ui.consumeParamsChanged());

    Curve full;
    for (int i = 0; i < 32; ++i) full.push_back({i / 31.0f, 0.5f});
    pts() = full;
    d->frames(2);
    d->click(at(0.5f, 0.1f));  // empty canvas, far from every point
    EXPECT_EQ(pts().size(), 32u);
    EXPECT_FALSE(d->ui.consumeParamsChanged());
}
