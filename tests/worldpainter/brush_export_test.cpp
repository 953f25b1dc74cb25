// Brush export: the bilinear resize, the stretch to the full grey range,
// and the PNG written (decoded back to check depth, byte order and rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include <lodepng.h>

#include "support/temp_dir.h"
#include "worldpainter/brush_export.h"
#include "wp_test_util.h"

namespace orvane {
namespace {

TEST(ResampleBilinear, EnlargingContinuesTheEdgeSlopeAndRepeatsTheLastRow) {
    const std::vector<float> src = {0, 1, 0, 1};  // rows [0, 1], [0, 1]
    const std::vector<float> out = resampleBilinear(src, 2, 2, 4, 4);
    ASSERT_EQ(out.size(), 16u);
    for (int j = 0; j < 4; ++j) {
        const float* row = &out[static_cast<std::size_t>(j) * 4];
        EXPECT_FLOAT_EQ(row[0], -0.25f);
        EXPECT_FLOAT_EQ(row[1], 0.25f);
        EXPECT_FLOAT_EQ(row[2], 0.75f);
        EXPECT_FLOAT_EQ(row[3], 1.0f);
    }
    // Same size is the identity; a shrink averages neighbours.
    const std::vector<float> g = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(resampleBilinear(g, 3, 2, 3, 2), g);
    const std::vector<float> half = resampleBilinear({0, 2, 4, 6}, 4, 1, 2, 1);
    EXPECT_EQ(half, (std::vector<float>{1, 5}));
    EXPECT_TRUE(resampleBilinear(g, 3, 2, 4, 0).empty());
    // A source shorter than its size gives zeros instead of a read past it.
    EXPECT_EQ(resampleBilinear({1, 2}, 3, 2, 2, 1), (std::vector<float>{0, 0}));
}

TEST(BrushSamples, StretchToTheFullRange) {
    struct Case {
        std::vector<float> grid;
        bool sixteen;
        std::vector<std::uint8_t> expect;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{-20, 80, 180}, true, {0, 0, 0x7F, 0xFF, 0xFF, 0xFF}},  // 0.5 * 65535 = 32767.5 truncated
        {{-20, 80, 180}, false, {0, 127, 255}},
        {{5, 5, 5}, false, {0, 0, 0}},                      // flat: range 1
        {{0, 0.0001f}, true, {0, 0, 0, 6}},                    // range at the limit counts as flat
        {{0, nan, 1}, false, {0, 0, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(brushSamples(c.grid, c.sixteen), c.expect);
}

TEST(BrushPng, WritesGreyImagesTopRowFirstAndFailsOnAMissingFolder) {
    test::LogView log;
    // 3 x 2, heights rising to the right and down; the request doubles the width.
    const std::vector<float> h = {0, 1, 2, 3, 4, 5};
    for (bool sixteen : {false, true}) {
        const std::string path = sixteen ? "b16.png" : "b8.png";
        ASSERT_TRUE(writeBrushPng(path, h, 3, 2, 3, 2, sixteen));
        std::vector<unsigned char> px;
        unsigned w = 0, hh = 0;
        ASSERT_EQ(lodepng::decode(px, w, hh, path, LCT_GREY, sixteen ? 16 : 8), 0u);
        ASSERT_EQ(w, 3u);
        ASSERT_EQ(hh, 2u);
        lodepng::State st;
        std::vector<unsigned char> file, raw;
        ASSERT_EQ(lodepng::load_file(file, path), 0u);
        ASSERT_EQ(lodepng::decode(raw, w, hh, st, file), 0u);
        EXPECT_EQ(st.info_png.color.colortype, LCT_GREY);
        EXPECT_EQ(st.info_png.color.bitdepth, sixteen ? 16u : 8u);
        if (sixteen) {
            ASSERT_EQ(px.size(), 12u);
            EXPECT_EQ(px[0], 0);  // top-left: lowest
            EXPECT_EQ(px[1], 0);
            EXPECT_EQ(px[2], 0x33);  // 0.2 * 65535 = 13107 = 0x3333, high byte first
            EXPECT_EQ(px[3], 0x33);
            EXPECT_EQ(px[10], 0xFF);  // bottom-right: highest
            EXPECT_EQ(px[11], 0xFF);
        } else {
            EXPECT_EQ(px, (std::vector<unsigned char>{0, 51, 102, 153, 204, 255}));
        }
    }
    EXPECT_TRUE(log.has("Brush exported successfully: 3x2 8-bit"));
    EXPECT_TRUE(log.has("Brush exported successfully: 3x2 16-bit"));

    ASSERT_TRUE(writeBrushPng("wide.png", h, 3, 2, 6, 3, false));
    std::vector<unsigned char> px;
    unsigned w = 0, hh = 0;
    ASSERT_EQ(lodepng::decode(px, w, hh, "wide.png", LCT_GREY, 8), 0u);
    EXPECT_EQ(w, 6u);
    EXPECT_EQ(hh, 3u);
    EXPECT_EQ(px.front(), 0);
    EXPECT_EQ(px.back(), 255);

    std::string error;
    EXPECT_FALSE(writeBrushPng("no_such_dir/b.png", h, 3, 2, 3, 2, false, &error));
    EXPECT_FALSE(std::filesystem::exists("no_such_dir/b.png"));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.has("[ERROR] Brush export failed: " + error));
    EXPECT_FALSE(writeBrushPng("short.png", {1, 2}, 3, 2, 3, 2, false));
    EXPECT_FALSE(std::filesystem::exists("short.png"));
    // Sizes typed into the dialog: zero and sizes no texture holds fail
    // cleanly instead of asking for gigabytes.
    for (auto [bw, bh] : {std::pair{0, 2}, std::pair{100000, 100000}, std::pair{16385, 1}}) {
        EXPECT_FALSE(writeBrushPng("huge.png", h, 3, 2, bw, bh, false, &error)) << bw << "x" << bh;
        EXPECT_EQ(error, "invalid brush size");
    }
    EXPECT_FALSE(std::filesystem::exists("huge.png"));
}

// The file on disk carries the name the user chose, letters beyond ASCII
// and upper-case extensions included, in a folder named the same way.
TEST(BrushPng, WritesTheChosenNameInAnyFolder) {
    ASSERT_TRUE(test::nonAsciiNamesShowPathFaults()) << "the ANSI code page is UTF-8: these names prove nothing";
    const std::vector<float> h = {0, 1, 2, 3, 4, 5};
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {
        {"plain", "b.png"},
        {"Gr\u00f6\u00dfe", "H\u00f6he.png"},
        {"Gr\u00f6\u00dfe", "X.PNG"},
    };
    test::TempDir dir("orvane-brush");
    for (const auto& c : cases) {
        const std::string folder = test::utf8Text(dir.path()) + "/" + c.folder;
        std::filesystem::create_directories(test::utf8Path(folder));
        std::string error;
        ASSERT_TRUE(writeBrushPng(folder + "/" + c.name, h, 3, 2, 3, 2, false, &error)) << c.name << ": " << error;
        const std::vector<std::string> names = test::entryNames(test::utf8Path(folder));
        EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end()) << c.name;
        const std::string png = test::readFile(test::utf8Path(folder + "/" + c.name));
        std::vector<unsigned char> px;
        unsigned w = 0, hh = 0;
        ASSERT_EQ(lodepng::decode(px, w, hh, reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                                  LCT_GREY, 8),
                  0u)
            << c.name;
        EXPECT_EQ(px, (std::vector<unsigned char>{0, 51, 102, 153, 204, 255})) << c.name;
    }
    EXPECT_EQ(test::entryNames(dir.path() / test::utf8Path("Gr\u00f6\u00dfe")).size(), 2u)
        << "one file per name, no garbled twin";
}

}  // namespace
}  // namespace orvane
