// Preset file format: folder table, file stems, refused names, the strict
// reader and the write-error check.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include "graph/presets/preset_file.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(PresetFormat, FolderNamePerNodeType) {
    const struct {
        int type;
        const char* folder;
    } cases[] = {
        {ActionNoise, "noise"},
        {ActionCut, "cut"},
        {ActionThermalErosion, "thermal_erosion"},
        {ActionParticleErosion, "particle_erosion"},
        {ActionTerracing, "terracing"},
        {ActionSnow, "snow"},
        {ActionTerrain, "terrain"},
        {ActionMountain, ""},
        {ActionInput, ""},
        {ActionReMap, ""},
        {ActionHeightmap, ""},
        {ActionCombine, ""},
        {ActionMaskSlope, ""},
        {ActionMaskHeight, ""},
        {ActionMaskShadow, ""},
        {ActionMaskAdjust, ""},
        {ActionMaskDraw, ""},
        {ActionLayerSource, ""},
        {ActionLayerExport, ""},
        {0, ""},
        {-2, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(presetFolderName(c.type), c.folder) << "type " << c.type;
}

TEST(PresetFormat, FileStemFromName) {
    const struct {
        const char* name;
        const char* stem;
    } cases[] = {
        {"My Preset", "my_preset"},
        {"Ridge-Line_3", "ridge-line_3"},
        {"H\xc3\xbcgel 2", "hgel_2"},  // every byte of a multi-byte character goes
        {"Dune #5 (old)", "dune_5_old"},
        {"???", "untitled"},
        {"", "untitled"},
        {"tab\there", "tabhere"},
        {"  ", "__"},
        {"ABCxyz019", "abcxyz019"},
        // Whatever the name, the stem stays one plain file name.
        {"../../etc/passwd", "etcpasswd"},
        {"..", "untitled"},
        {"C:\\Windows\\x", "cwindowsx"},
        {"/abs/path", "abspath"},
        // Names Windows keeps for its devices get a "_", on every platform;
        // their neighbours do not.
        {"Con", "con_"},
        {"nul", "nul_"},
        {"AUX", "aux_"},
        {"pRn", "prn_"},
        {"COM1", "com1_"},
        {"com9", "com9_"},
        {"Lpt1", "lpt1_"},
        {"LPT9", "lpt9_"},
        {"Con.txt", "contxt"},
        {"Nul.", "nul_"},
        {"com0", "com0"},
        {"com10", "com10"},
        {"lpt", "lpt"},
        {"cons", "cons"},
        {"con_", "con_"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizePresetName(c.name), c.stem) << "name '" << c.name << "'";
}

TEST(PresetFormat, StrictReader) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"{\"a\": 1}", true},
        {"{\r\n    \"a\": 1\r\n}", true},  // files written on Windows
        {"[]", true},
        {"{\"a\": 1} // note", false},
        {"// note\n{\"a\": 1}", false},
        {"{\"a\": 1} {}", false},
        {"{\"a\": 1,}", false},
        {"", false},
        {"{\"a\": \"\xff\"}", false},  // not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(presetio::parse(c.text).has_value(), c.parses) << c.text;
}

TEST(PresetFormat, DeepNestingIsRefusedNotRecursedInto) {
    // A real preset nests four levels; writing a document back out recurses
    // once per level, so a hostile file must be refused at the reader.
    const int depth = 200000;
    const std::string deep = "{\"version\": \"0.2.4\", \"x\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_FALSE(presetio::parse(deep).has_value());
    const std::string fine = "{\"a\": " + std::string(presetio::kMaxDepth - 1, '[') +
                             std::string(presetio::kMaxDepth - 1, ']') + "}";
    EXPECT_TRUE(presetio::parse(fine).has_value());
}

TEST(PresetFormat, DumpRefusesInvalidUtf8InsteadOfThrowing) {
    nlohmann::json doc = {{"name", "\xff\xfe"}};
    std::string why;
    EXPECT_FALSE(presetio::dump(doc, why).has_value());
    EXPECT_FALSE(why.empty());
}

// The indented text is kept up to the read limit exactly; one byte more
// and the file is written compact, which reads back as the same document.
// The document holds every kind of member the layout treats apart.
TEST(PresetFormat, IndentedUpToTheReadLimitThenCompact) {
    nlohmann::json doc = nlohmann::json::parse(
        R"({"name": "N\u00e4he", "version": "0.2.5", "params": {"A": 1.0, "b": 0.5, "e": {}},
            "curveParams": {"C": [[0.0, 1.0], [0.25, 0.5]], "E": []}, "pad": ""})");
    std::string why;
    const auto small = presetio::dump(doc, why);
    ASSERT_TRUE(small.has_value()) << why;
    EXPECT_FALSE(small->compact);
    EXPECT_EQ(small->text, doc.dump(4, ' ', false));
    EXPECT_EQ(small->indentedBytes, small->text.size());

    doc["pad"] = std::string(presetio::kMaxFileBytes - small->text.size(), 'x');
    const auto atLimit = presetio::dump(doc, why);
    ASSERT_TRUE(atLimit.has_value()) << why;
    EXPECT_FALSE(atLimit->compact);
    EXPECT_EQ(atLimit->text.size(), presetio::kMaxFileBytes);

    doc["pad"] = doc["pad"].get<std::string>() + "x";
    const auto over = presetio::dump(doc, why);
    ASSERT_TRUE(over.has_value()) << why;
    EXPECT_TRUE(over->compact);
    EXPECT_EQ(over->indentedBytes, presetio::kMaxFileBytes + 1);
    EXPECT_TRUE(over->text == doc.dump());  // not printed: 16 MiB
    EXPECT_EQ(presetio::parse(over->text), doc);

    // Over the limit even compact: nothing, and why.
    doc["pad"] = std::string(presetio::kMaxFileBytes, 'x');
    why.clear();
    EXPECT_FALSE(presetio::dump(doc, why).has_value());
    EXPECT_NE(why.find("over the limit of " + std::to_string(presetio::kMaxFileBytes)), std::string::npos) << why;
}

TEST(PresetFormat, WriteReportsWhatCannotBeWritten) {
    // A preset reported as saved must really be on disk; a device in the
    // file's place is never replaced.
    std::string why;
    EXPECT_FALSE(presetio::writeFile("/nonexistent-dir/x.json", "{}", why));
    EXPECT_FALSE(why.empty());
#ifndef _WIN32
    // A FIFO of the test's own stands for a special file: refused, and it
    // is still a FIFO afterwards.
    test::TempDir dir("orvane-preset-file");
    const std::filesystem::path fifo = dir / "x.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    why.clear();
    EXPECT_FALSE(presetio::writeFile(fifo.string(), std::string(1 << 16, 'x'), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
#endif
}

}  // namespace
}  // namespace orvane
