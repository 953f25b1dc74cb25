#pragma once
// "settings.json" in the working directory: the render, block-mesh and export
// settings, read once at start-up and rewritten read-modify-write so keys
// written elsewhere, and keys this tool does not know, stay in the file.
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/bounded_json.h"

namespace orvane {

struct AppSettings {
    int maxTerrainGridResolution = 2048;
    bool voxelMode = false;
    bool shadows = false;
    bool ambientOcclusion = false;
    bool antiAliasing = false;
    int msaaSamples = 4;
    bool fog = false;
    bool specular = false;
    bool atmosphere = false;
    int fpsLimit = 60;           // frames per second when vsync is off; <= 0: no limit
    bool vsyncEnabled = true;
    int maxVoxelThreads = 0;     // <= 0: the CPU mesher's own default
    int voxelBuild = 1;          // 1 allows the GPU mesher; anything else meshes on the CPU
    bool snowLayer = false;
    bool exportHeightmap = true;
    bool exportTextures = true;
    bool exportFrost = true;

    bool operator==(const AppSettings&) const = default;
};

// Which of the four tool windows are open.
struct WindowVisibility {
    bool showSettings = false;
    bool showLight = false;
    bool showCamera = false;
    bool showFog = false;

    bool operator==(const WindowVisibility&) const = default;
};

// The fog as stored in the file.
struct FogSettings {
    bool enabled = false;
    float density = 0.0015f;
    float heightFalloff = 0.002f;
    std::array<float, 3> color{0.7f, 0.78f, 0.9f};
    float startDistance = 0.0f;
    float maxOpacity = 1.0f;

    bool operator==(const FogSettings&) const = default;
};

// Everything the start-up read takes from the file. Optional members are
// absent when their key is absent.
struct SettingsFileValues {
    AppSettings settings;
    std::optional<float> cameraSpeed;
    std::optional<WindowVisibility> windowState;
    std::optional<FogSettings> fog;
};

namespace settings {

constexpr const char* kFileName = "settings.json";
// A settings file is a few KB; a larger one than this is not read (it is
// Unusable, like one that cannot be read).
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Strict parse (no comments, nothing after the value); nullopt when the text
// does not parse. Never throws. A text nested deeper than
// kMaxStoredJsonDepth parses without its deeper values, and *tooDeep (when
// given) says so: such a document is read but never written back.
std::optional<nlohmann::json> parse(const std::string& text, bool* tooDeep = nullptr);

// The outcome of reading the file. Only a regular file, or a link to one,
// is read, and opening it never waits (a FIFO, device or folder is not
// read). Unusable: the file exists but cannot be read or does not parse;
// `why` says which, as a phrase after the path ("is not a regular file (a
// FIFO)", "does not parse"). Such a file holds settings the tool cannot see, so no writer
// may replace it.
struct FileRead {
    enum class Status { Ok, Missing, Unusable };
    Status status = Status::Missing;
    nlohmann::json doc;     // Ok: the parsed document
    bool tooDeep = false;   // Ok: nested deeper than kMaxStoredJsonDepth
    std::string why;        // Unusable: the reason
};
FileRead load(const std::string& path);

// Reads and parses the file; nullopt when it cannot be opened or parsed.
std::optional<nlohmann::json> readFile(const std::string& path, bool* tooDeep = nullptr);

// Conversion of a parsed document into values, defaults for absent keys. A
// document that is not an object yields only defaults. A key with the wrong
// JSON type throws nlohmann::json::type_error ("type must be boolean, but
// is ..." / "type must be number, but is ..."). A float key whose number is
// beyond the float range (it would be an infinity) keeps its default; a
// number beyond the double range (1e999) makes the whole text unparsable.
SettingsFileValues fromJson(const nlohmann::json& doc);

// Integer conversion used for integer keys: any JSON number or boolean;
// floats are cut toward zero and clamped to the int range first.
int toInt(const nlohmann::json& value);

// The setters of the four writers. Each makes `doc` an object first when it
// is not one, and replaces a non-object "features" / "windowState" by an
// object, so no writer can throw on a foreign document shape.
void setRenderKeys(nlohmann::json& doc, const AppSettings& s);   // also erases "renderQuality"
void setWindowState(nlohmann::json& doc, const WindowVisibility& w);
void setFogKeys(nlohmann::json& doc, const FogSettings& f);
void setShutdownKeys(nlohmann::json& doc, std::optional<float> cameraSpeed,
                     const WindowVisibility& w, bool exportHeightmap, bool exportTextures,
                     bool exportFrost);

// The written text: sorted keys, four-blank indent, UTF-8 kept, no final newline.
std::string dump(const nlohmann::json& doc);

// Held by writeKeys for its whole read-modify-write, so two threads (the
// main thread and a console handler's) never interleave theirs and lose
// each other's keys. Never destroyed.
std::mutex& writerMutex();

// Read-modify-write of `path`: starts from the parsed file (or an empty
// document), applies `modify`, writes it back; one writer at a time.
// Never throws; returns whether the file was written. A file that cannot be
// read, does not parse or nests too deep to write back is left as it is,
// and so is the file when the write fails; each logs an ERROR line.
template <class Modify>
bool writeKeys(const std::string& path, Modify&& modify);

// The document a writer starts from: the parsed file, or an empty one when
// it is missing. Nothing (logged) when the file must not be rewritten: it
// cannot be read, does not parse, or nests too deep.
std::optional<nlohmann::json> documentToRewrite(const std::string& path);

// Replaces the file by the dumped document (a new file renamed over it);
// logs and returns false when that fails, leaving the old file as it was.
bool writeDocument(const std::string& path, const nlohmann::json& doc);

}  // namespace settings

template <class Modify>
bool settings::writeKeys(const std::string& path, Modify&& modify) {
    try {
        const std::lock_guard<std::mutex> lock(writerMutex());
        std::optional<nlohmann::json> doc = documentToRewrite(path);
        if (!doc) return false;
        modify(*doc);
        return writeDocument(path, *doc);
    } catch (...) {
        return false;
    }
}

}  // namespace orvane
