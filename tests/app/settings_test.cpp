/*
 * Checks how settings travel between JSON text, the settings values and settings.json on disk. The
 * reading tests send text through parse and fromJson and compare the result with the built-in
 * defaults plus the expected changes. The writing tests let the key setters change a document in
 * memory, then read it back or look at its keys. The file tests pass those setters to writeKeys as
 * callbacks, so each write is a read, a change and a replacement, and they check what is on disk
 * after success and after refusal. Cases that need process-wide limits or another account run in a
 * child process, which reports through its exit code and its log file.
 */
#include "app/core/settings.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <string>

#include "../graph/log_lines.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/child_run.h"
#endif

namespace orvane {
namespace {

using nlohmann::json;

// Turns text into values in one step. EXPECT_TRUE does not stop the test, so text that fails to
// parse is reported and a null document is passed on, instead of an empty optional being
// dereferenced.
SettingsFileValues read(const std::string& text) {
    auto doc = settings::parse(text);
    EXPECT_TRUE(doc.has_value()) << text;
    return settings::fromJson(doc.value_or(json()));
}

// Each case: the file text and the change it makes to the defaults.
struct ReadCase {
    const char* name;
    const char* text;
    // Applied to a default AppSettings to build the expected value; an empty lambda therefore
    // states that the text must change nothing.
    std::function<void(AppSettings&)> expect;
};

// Numbers reach the integer fields by different routes. 99999999999999999999 is larger than any
// 64-bit integer, so the JSON library holds it as a double, while -9999999999 fits a signed 64-bit
// integer but not an int. Both routes have to end at INT_MAX or INT_MIN, since a plain cast of an
// out-of-range double to int is undefined behaviour.
TEST(SettingsRead, KeysOverrideDefaults) {
    const ReadCase cases[] = {
        {"empty object", "{}", [](AppSettings&) {}},
        {"not an object", "[1, 2, 3]", [](AppSettings&) {}},
        {"number document", "42", [](AppSettings&) {}},
        {"one feature", R"({"features": {"shadows": true}})", [](AppSettings& s) { s.shadows = true; }},
        {"features not an object", R"({"features": 5})", [](AppSettings&) {}},
        {"fps cut toward zero", R"({"fpsLimit": 30.7})", [](AppSettings& s) { s.fpsLimit = 30; }},
        {"negative fps cut toward zero", R"({"fpsLimit": -2.9})", [](AppSettings& s) { s.fpsLimit = -2; }},
        {"integer from boolean", R"({"voxelBuild": true})", [](AppSettings& s) { s.voxelBuild = 1; }},
        {"cpu meshing", R"({"voxelBuild": 2})", [](AppSettings& s) { s.voxelBuild = 2; }},
        {"huge float clamped", R"({"maxTerrainGridResolution": 1e300})",
         [](AppSettings& s) { s.maxTerrainGridResolution = INT_MAX; }},
        {"huge negative clamped", R"({"features": {"msaaSamples": -1e300}})",
         [](AppSettings& s) { s.msaaSamples = INT_MIN; }},
        {"huge integer clamped", R"({"maxVoxelThreads": 99999999999999999999})",
         [](AppSettings& s) { s.maxVoxelThreads = INT_MAX; }},
        {"big signed clamped", R"({"fpsLimit": -9999999999})", [](AppSettings& s) { s.fpsLimit = INT_MIN; }},
        {"every key",
         R"({"maxTerrainGridResolution": 4096, "voxelMode": true,
             "features": {"shadows": true, "ambientOcclusion": true, "antiAliasing": true,
                          "msaaSamples": 8, "fog": true, "specular": true, "atmosphere": true},
             "fpsLimit": 144, "vsyncEnabled": false, "maxVoxelThreads": 3, "snowLayer": true,
             "voxelBuild": 0, "exportHeightmap": false, "exportTextures": false,
             "exportFrost": false, "renderQuality": "high", "foreign": [1]})",
         [](AppSettings& s) {
             // The values are positional, in the order the members of AppSettings are declared,
             // not in the order of the JSON keys: here 3, 0, true are maxVoxelThreads, voxelBuild
             // and snowLayer, though the text names snowLayer before voxelBuild. The keys under
             // "features" land in the same flat struct. A member added or moved in AppSettings
             // shifts these values, and two neighbouring flags with equal values would not show a
             // swap.
             s = {4096, true, true, true, true, 8, true, true, true, 144, false, 3, 0, true,
                  false, false, false};
         }},
    };
    for (const auto& c : cases) {
        AppSettings expected;
        c.expect(expected);
        // Compares the whole struct, so a key that also disturbs a field it does not own fails the
        // case too.
        EXPECT_EQ(read(c.text).settings, expected) << c.name;
    }
}

// Conversion is one-sided: a boolean is accepted for an integer (voxelBuild true gives 1 above),
// but a number is not accepted for a boolean. Such a mismatch leaves fromJson as an exception, so
// a caller has to be ready for json::type_error.
TEST(SettingsRead, WrongTypesRaiseTheLibraryTypeError) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"vsyncEnabled": 1})", "type must be boolean, but is number"},
        {R"({"features": {"fog": "yes"}})", "type must be boolean, but is string"},
        {R"({"fpsLimit": "60"})", "type must be number, but is string"},
        {R"({"cameraSpeed": null})", "type must be number, but is null"},
    };
    for (const auto& [text, message] : cases) {
        try {
            // The optional is dereferenced unchecked, so each text in the table must be valid
            // JSON; only the types of its values may be wrong.
            settings::fromJson(*settings::parse(text));
            ADD_FAILURE() << "no error for " << text;
        } catch (const json::type_error& e) {
            // Looks for the message as a part of what(), because the library puts its own
            // exception name and number in front.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

// Comments, a second document, a trailing comma and empty text are all refused with an empty
// optional, not an exception. White space around the document is accepted.
TEST(SettingsRead, StrictParse) {
    EXPECT_FALSE(settings::parse("{\"a\": 1} // note").has_value());
    EXPECT_FALSE(settings::parse("{\"a\": 1} {}").has_value());
    EXPECT_FALSE(settings::parse("{\"a\": 1,}").has_value());
    EXPECT_FALSE(settings::parse("").has_value());
    EXPECT_TRUE(settings::parse(" {\"a\": 1}\n").has_value());
}

TEST(SettingsRead, CameraWindowStateAndFog) {
    // Camera speed, window state and fog are optionals, so a caller can tell a key that is absent
    // from one that holds a default value.
    auto none = read(R"({"fogDensity": 0.5, "fogColor": [1, 1, 1]})");
    EXPECT_FALSE(none.cameraSpeed);
    EXPECT_FALSE(none.windowState);
    EXPECT_FALSE(none.fog) << "fog keys are read only with fogEnabled";

    auto v = read(R"({"cameraSpeed": 250.5, "windowState": {"showLight": true},
                      "fogEnabled": true, "fogDensity": 0.01, "fogColor": [0.1, 0.2, 0.3],
                      "fogMaxOpacity": 0.5})");
    ASSERT_TRUE(v.cameraSpeed);
    EXPECT_FLOAT_EQ(*v.cameraSpeed, 250.5f);
    ASSERT_TRUE(v.windowState);
    // Flags the object does not name read as false; showLight is the second member.
    EXPECT_EQ(*v.windowState, (WindowVisibility{false, true, false, false}));
    ASSERT_TRUE(v.fog);
    FogSettings f;
    f.enabled = true;
    f.density = 0.01f;
    f.color = {0.1f, 0.2f, 0.3f};
    f.maxOpacity = 0.5f;
    EXPECT_EQ(*v.fog, f);

    for (const char* colour : {"[0.1, 0.2]", "[0.1, 0.2, 0.3, 0.4]", "\"red\""}) {
        // fogEnabled is false here and fog is still filled in: it is the presence of the key that
        // counts, not its value. A colour with the wrong length or type falls back as a whole to
        // the default colour and raises no error.
        auto c = read(std::string(R"({"fogEnabled": false, "fogColor": )") + colour + "}");
        ASSERT_TRUE(c.fog);
        EXPECT_EQ(c.fog->color, (std::array<float, 3>{0.7f, 0.78f, 0.9f})) << colour;
    }
    // Beyond the float range: it would be an infinity.
    for (const char* speed : {"1e300", "-1e300", "3.5e38"}) {
        auto huge = read(std::string(R"({"cameraSpeed": )") + speed + "}");
        EXPECT_FALSE(huge.cameraSpeed) << speed;
    }
}

// Numbers beyond the float range keep their defaults; the interface holds
// the others to its ranges. Beyond the double range the text is no JSON.
TEST(SettingsRead, FogNumbersBeyondTheFloatRangeKeepTheirDefaults) {
    auto v = read(R"({"fogEnabled": true, "fogDensity": 1e300, "fogHeightFalloff": -1e300,
                      "fogColor": [1e100, 0.5, -1e40], "fogStartDistance": 1e39, "fogMaxOpacity": 3e38})");
    ASSERT_TRUE(v.fog);
    // Starts from the defaults and changes only what must get through. The colour is judged
    // component by component: 1e100 and -1e40 keep their defaults while the 0.5 between them is
    // taken. 3e38 is below the float maximum and is kept, 1e39 is not.
    FogSettings want;
    want.enabled = true;
    want.color[1] = 0.5f;
    want.maxOpacity = 3e38f;
    EXPECT_EQ(*v.fog, want);
    EXPECT_FALSE(settings::parse(R"({"fogEnabled": true, "fogDensity": 1e999})"));
}

TEST(SettingsWrite, WritersReplaceForeignShapesInsteadOfThrowing) {
    // Four roots that are not objects, then an object whose "features" and "windowState" have the
    // wrong type, so replacement is tested at both levels.
    const char* docs[] = {"[1, 2]", "7", "\"text\"", "null", R"({"features": 3, "windowState": [true]})"};
    for (const char* text : docs) {
        json doc = *settings::parse(text);
        EXPECT_NO_THROW(settings::setRenderKeys(doc, AppSettings{})) << text;
        // If the root were still an array, a number or a string, indexing it with a key would
        // itself throw a type_error.
        EXPECT_TRUE(doc["features"].is_object()) << text;
        EXPECT_EQ(doc["features"]["msaaSamples"], 4) << text;
        // Parsed afresh for each setter, because the one before has already turned the document
        // into an object and would hide a failure here.
        doc = *settings::parse(text);
        EXPECT_NO_THROW(settings::setShutdownKeys(doc, 5.0f, WindowVisibility{true, false, false, true},
                                                  true, false, true))
            << text;
        EXPECT_EQ(doc["windowState"]["showFog"], true) << text;
        doc = *settings::parse(text);
        EXPECT_NO_THROW(settings::setFogKeys(doc, FogSettings{})) << text;
        EXPECT_EQ(doc["fogColor"].size(), 3u) << text;
    }
}

// Uses values that mostly differ from one field to the next, so that a key written from the wrong
// member tends to break the round trip. Keys the setter does not own, such as cameraSpeed, must
// survive; renderQuality is the exception and is removed.
TEST(SettingsWrite, RenderKeysRoundTripAndDropRenderQuality) {
    AppSettings s{4096, true, true, false, true, 2, false, true, false, 30, false, 6, 2, true,
                  true, true, true};
    json doc = *settings::parse(R"({"renderQuality": 2, "foreign": {"x": 1}, "cameraSpeed": 7})");
    settings::setRenderKeys(doc, s);
    EXPECT_FALSE(doc.contains("renderQuality"));
    EXPECT_EQ(doc["foreign"]["x"], 1);
    EXPECT_EQ(doc["cameraSpeed"], 7);
    EXPECT_EQ(settings::fromJson(doc).settings, s);
    // fromJson would also accept 30.0, so the round trip alone does not prove that the limit is
    // stored as an integer.
    EXPECT_TRUE(doc["fpsLimit"].is_number_integer());
}

TEST(SettingsWrite, DumpIsSortedFourBlankIndentedUtf8WithoutFinalNewline) {
    json doc = *settings::parse(R"({"b": 1, "a": {"z": true, "y": "h\u00f6he"}})");
    EXPECT_EQ(settings::dump(doc),
              "{\n    \"a\": {\n        \"y\": \"h\xc3\xb6he\",\n        \"z\": true\n    },\n    \"b\": 1\n}");
}

TEST(SettingsWrite, FloatsAreWidenedFromTheir32BitValues) {
    json doc = json::object();
    FogSettings f;
    f.density = 0.1f;
    settings::setFogKeys(doc, f);
    // 0.1f widened to double is about 0.10000000149, not 0.1. The exact comparison pins down that
    // the float is stored as it is, without rounding to a shorter decimal.
    EXPECT_EQ(doc["fogDensity"].get<double>(), static_cast<double>(0.1f));
}

TEST(SettingsFile, ReadModifyWriteKeepsOtherKeys) {
    test::TempDir dir("orvane-settings");
    const std::string path = (dir / "settings.json").string();

    // No file: the writer's keys only.
    ASSERT_TRUE(settings::writeKeys(path, [](json& d) { settings::setWindowState(d, {}); }));
    // The one key is windowState: a missing file counts as an empty document, not as an error.
    EXPECT_EQ(settings::readFile(path)->size(), 1u);

    test::writeFile(dir / "settings.json", R"({"foreign": "kept", "windowState": {"extra": 1}})");
    ASSERT_TRUE(settings::writeKeys(path, [](json& d) {
        settings::setShutdownKeys(d, 12.5f, {}, false, true, false);
    }));
    json back = *settings::readFile(path);
    EXPECT_EQ(back["foreign"], "kept");
    // The window flags are merged into the existing object, so an unknown key inside windowState
    // survives as well as one at the top level.
    EXPECT_EQ(back["windowState"]["extra"], 1);
    EXPECT_EQ(back["cameraSpeed"], 12.5);
    EXPECT_EQ(back["exportHeightmap"], false);

    // An unparsable file is not read, and not replaced either: it may hold
    // the user's settings behind one typo.
    test::writeFile(dir / "settings.json", "{ not json");
    EXPECT_FALSE(settings::readFile(path));
    EXPECT_FALSE(settings::writeKeys(path, [](json& d) { settings::setFogKeys(d, {}); }));
    EXPECT_EQ(test::readFile(dir / "settings.json"), "{ not json");
    test::writeFile(dir / "settings.json", "{}");
    ASSERT_TRUE(settings::writeKeys(path, [](json& d) { settings::setFogKeys(d, {}); }));
    // The six are fogEnabled, fogDensity, fogHeightFalloff, fogColor, fogStartDistance and
    // fogMaxOpacity.
    EXPECT_EQ(settings::readFile(path)->size(), 6u);

    // A writer that throws leaves the file as it was and reports false.
    std::string before = test::readFile(dir / "settings.json");
    // at() throws for a missing key. writeKeys has to catch that itself, and since the callback
    // works on a document in memory, nothing has reached the disk by then.
    EXPECT_FALSE(settings::writeKeys(path, [](json& d) { d["x"] = d.at("missing"); }));
    EXPECT_EQ(test::readFile(dir / "settings.json"), before);

    // A file that cannot be written is not written and not reported as written.
    EXPECT_FALSE(settings::writeKeys((dir / "no-such-dir" / "settings.json").string(),
                                     [](json& d) { settings::setWindowState(d, {}); }));
}

// A document nested deeper than the limit (an unknown key holding an array
// 100,000 deep) is read for the tool's values but never written back: the
// writer would recurse per level. The file stays byte for byte.
TEST(SettingsFile, DeepDocumentIsReadButNeverRewritten) {
    test::LogLines log;
    test::TempDir dir("orvane-settings");
    const std::string path = (dir / "settings.json").string();
    const int depth = 100000;
    // The deep value stands between two known keys, so reading has to get past it: fpsLimit comes
    // before it and shadows after it.
    const std::string text = R"({"fpsLimit": 30, "unknown": )" + std::string(depth, '[') + std::string(depth, ']') +
                             R"(, "features": {"shadows": true}})";
    test::writeFile(path, text);

    bool tooDeep = false;
    auto doc = settings::readFile(path, &tooDeep);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(tooDeep);
    const SettingsFileValues v = settings::fromJson(*doc);
    EXPECT_EQ(v.settings.fpsLimit, 30);
    EXPECT_TRUE(v.settings.shadows);

    EXPECT_FALSE(settings::writeKeys(path, [](json& d) { settings::setShutdownKeys(d, 5.0f, {}, true, true, true); }));
    EXPECT_FALSE(settings::writeKeys(path, [](json& d) { settings::setRenderKeys(d, AppSettings{}); }));
    EXPECT_EQ(test::readFile(path), text);
    // One line for each of the two refused writers; the reads before them must not add to the
    // count.
    EXPECT_EQ(log.count("[ERROR] Application: " + path + " nests deeper than 64 levels: not rewritten, the file "
                        "was left as it is"),
              2);

    // At the limit it is an ordinary file.
    const std::string shallow = R"({"unknown": )" + std::string(63, '[') + std::string(63, ']') + "}";
    test::writeFile(path, shallow);
    // Set to true beforehand, so the check below proves that readFile also clears the flag and
    // does not merely set it.
    tooDeep = true;
    ASSERT_TRUE(settings::readFile(path, &tooDeep));
    EXPECT_FALSE(tooDeep);
    EXPECT_TRUE(settings::writeKeys(path, [](json& d) { settings::setWindowState(d, {}); }));
    EXPECT_EQ((*settings::readFile(path))["unknown"].dump(), std::string(63, '[') + std::string(63, ']'));
}

#ifndef _WIN32

// A write that fails part-way (a file-size limit, which binds root too,
// stands in for a full disk) leaves the old file byte for byte, says so in
// an ERROR line and leaves no temporary file.
TEST(SettingsFile, FailedWriteKeepsTheOldFileAndSaysSo) {
    test::TempDir dir("orvane-settings");
    const std::string path = (dir / "settings.json").string();
    // 13 + 3,900 + 2 = 3,915 bytes, so the old content fits under the limit of 4,096 and the keys
    // a writer adds push the new text over it.
    const std::string old = R"({"foreign": ")" + std::string(3900, 'f') + R"("})";
    test::writeFile(path, old);
    std::filesystem::create_directory(dir / "log");
    // The limit applies to the whole process, so it is set in a child and cannot affect later
    // tests. Exit code 2 means the limit could not be set, 1 that a writer claimed success, 0 that
    // both refused.
    const int code = test::runInChild([&] {
        if (!test::limitFileSize(4096, (dir / "log").string())) return 2;
        // Both results are stored before they are combined, so the second writer runs whatever the
        // first returns and the log can be checked for two lines.
        const bool render = settings::writeKeys(path, [](json& d) { settings::setRenderKeys(d, AppSettings{}); });
        const bool shutdown = settings::writeKeys(path, [](json& d) {
            settings::setShutdownKeys(d, 5.0f, {}, true, true, true);
        });
        return render || shutdown ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::readFile(path), old);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "settings.json and the log folder only";
    const std::string childLog = test::readFile(dir / "log" / "orvane.log");
    const std::string line = "[ERROR] Application: " + path + " not written, the file was left as it is: write failed";
    std::size_t lines = 0;
    for (auto p = childLog.find(line); p != std::string::npos; p = childLog.find(line, p + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << childLog;
}

// A settings.json that is a link is replaced by a file of its own; the
// file it pointed to is never written.
TEST(SettingsFile, LinkedFileIsReplacedNotWrittenThrough) {
    test::TempDir dir("orvane-settings");
    const std::string outside = R"({"fpsLimit": 30})";
    test::writeFile(dir / "outside.json", outside);
    std::filesystem::create_symlink(dir / "outside.json", dir / "settings.json");
    const std::string path = (dir / "settings.json").string();
    // The keys are read through the link, but the new content takes the place of the link itself.
    ASSERT_TRUE(settings::writeKeys(path, [](json& d) { settings::setWindowState(d, {}); }));
    EXPECT_EQ(test::readFile(dir / "outside.json"), outside);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "settings.json"));
    EXPECT_EQ((*settings::readFile(path))["fpsLimit"], 30);  // read-modify-write kept the keys
}

// Entries in settings.json's place that the tool cannot read: nothing waits
// or reads without end, the start-up read says why, and every writer leaves
// the entry as it was (same kind, same bytes) with one ERROR line each.
TEST(SettingsFile, EntriesThatCannotBeReadAreNeverReplaced) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        // Returns nothing, because ASSERT_EQ can only be used in a function returning void. A
        // failed assertion leaves just this lambda, not the test.
        std::function<void(const fs::path&)> make;
        fs::file_type kind;
        // Compared exactly with the reason load gives, and expected again inside each writer's
        // ERROR line.
        const char* why;
        bool dropRoot;  // unreadable only for an account bound by the permission bits
    } cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo,
         "is not a regular file (a FIFO)", false},
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer runs without the address-space limit below
        // The device is only the link's target; nothing here opens it.
        {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink,
         "is not a regular file (a device)", false},
#endif
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory,
         "is not a regular file (a folder)", false},
        {"number beyond the double range", [](const fs::path& p) { test::writeFile(p, R"({"fpsLimit": 1e999})"); },
         fs::file_type::regular, "does not parse", false},
        {"stray comma", [](const fs::path& p) { test::writeFile(p, R"({"fpsLimit": 30, "voxelMode": true,})"); },
         fs::file_type::regular, "does not parse", false},
        {"unreadable",
         [](const fs::path& p) {
             test::writeFile(p, R"({"fpsLimit": 30})");
             fs::permissions(p, fs::perms::none);
         },
         fs::file_type::regular, "cannot be read (cannot open: Permission denied)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvane-settings");
        fs::permissions(dir.path(), fs::perms::all);  // reachable for the dropped account
        const fs::path path = dir / "settings.json";
        c.make(path);
        // Taken for regular files only: opening a FIFO that has no writer would block, and a
        // device may have no end.
        const std::string bytes = c.kind == fs::file_type::regular ? test::readFile(path) : "";
        fs::create_directory(dir / "log");
        fs::permissions(dir / "log", fs::perms::all);
        // The ten-second limit turns a blocked open or an endless read into a failed case instead
        // of a test run that hangs.
        const int code = test::runInChild([&] {
            // Points the child's logger at this case's own folder, where the parent counts the
            // lines afterwards.
            Logger::instance().close();
            Logger::instance().init((dir / "log").string());
            if (c.dropRoot && !test::dropRoot()) return 2;
#ifndef __SANITIZE_ADDRESS__
            // A read without end runs into this instead of the machine's memory.
            const rlimit as{rlim_t{4} << 30, rlim_t{4} << 30};
            ::setrlimit(RLIMIT_AS, &as);
#endif
            const settings::FileRead r = settings::load(path.string());
            if (r.status != settings::FileRead::Status::Unusable) return 3;
            if (r.why != c.why) return 4;
            // The chain goes on only while each writer returns false, so all four run exactly when
            // all four refuse, which is what the four log lines below rely on.
            const bool any = settings::writeKeys(path.string(), [](json& d) { settings::setRenderKeys(d, {}); }) ||
                             settings::writeKeys(path.string(), [](json& d) { settings::setWindowState(d, {}); }) ||
                             settings::writeKeys(path.string(), [](json& d) { settings::setFogKeys(d, {}); }) ||
                             settings::writeKeys(path.string(), [](json& d) {
                                 settings::setShutdownKeys(d, 5.0f, {}, true, true, true);
                             });
            return any ? 5 : 0;
        }, std::chrono::seconds(10));
        EXPECT_EQ(code, 0) << "negative: a hang or a crash; 3, 4: a wrong read; 5: a writer replaced it";
        // symlink_status looks at the entry itself; status would follow the link and report the
        // device.
        EXPECT_EQ(fs::symlink_status(path).type(), c.kind);
        if (c.kind == fs::file_type::regular) {
            // The unreadable case has no permission bits left, so read access is given back before
            // the bytes are compared.
            fs::permissions(path, fs::perms::owner_read);
            EXPECT_EQ(test::readFile(path), bytes);
        }
        if (c.kind == fs::file_type::symlink) {
            EXPECT_EQ(fs::read_symlink(path), "/dev/zero");
        }
        if (c.kind == fs::file_type::directory) {
            EXPECT_TRUE(fs::is_empty(path));
        }
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, 2u) << "settings.json and the log folder only: no temporary file";
        const std::string log = test::readFile(dir / "log" / "orvane.log");
        const std::string line = "[ERROR] Application: " + path.string() + " " + c.why +
                                 ": not rewritten, the file was left as it is";
        std::size_t lines = 0;
        for (auto p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) ++lines;
        EXPECT_EQ(lines, 4u) << log;
    }
}

// Another account's file in a folder everyone may write to: the process
// cannot write the file, so it is not replaced either (a rename would give
// it to this account). Needs root to set up.
TEST(SettingsFile, AnotherAccountsFileIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another account";
    namespace fs = std::filesystem;
    test::TempDir dir("orvane-settings");
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path path = dir / "settings.json";
    const std::string text = R"({"fpsLimit": 30, "cameraSpeed": 7.0})";
    test::writeFile(path, text);
    // Others may read but not write. Together with the open folder, this lets the child read the
    // file and would let it rename another over it, so the refusal has to come from the writer's
    // own check.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    fs::create_directory(dir / "log");
    fs::permissions(dir / "log", fs::perms::all);
    // 2 means the account could not be changed, 3 that the file could not be read, 1 that the
    // writer replaced it.
    const int code = test::runInChild([&] {
        Logger::instance().close();
        Logger::instance().init((dir / "log").string());
        if (!test::dropRoot()) return 2;
        if (!settings::readFile(path.string())) return 3;  // readable: its settings are used
        return settings::writeKeys(path.string(), [](json& d) { settings::setWindowState(d, {}); }) ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(test::readFile(path), text);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Equal bytes do not prove the file was left alone: a replacement with the same text would
    // belong to the child's account, and the owner shows that.
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(test::readFile(dir / "log" / "orvane.log")
                  .find("[ERROR] Application: " + path.string() +
                        " not written, the file was left as it is: target is read-only"),
              std::string::npos);
}

#endif  // !_WIN32

}  // namespace
}  // namespace orvane
