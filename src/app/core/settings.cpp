/*
 * Turns a stored JSON file into typed settings and merges changed settings back into it. Reading
 * goes through load() and then fromJson(). Saving starts from documentToRewrite(), which hands
 * over the existing document; the setters overwrite the keys they own, and writeDocument() puts
 * the result in place, so keys this code does not know survive. Nothing here locks writerMutex(),
 * so a caller that needs its read, change and write kept apart from another's has to hold it
 * across all three.
 */
#include "app/core/settings.h"

#include "app/core/logger.h"
#include "platform/stored_file.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace orvane::settings {

using nlohmann::json;

// tooDeep may be null, and stays untouched when the text does not parse.
std::optional<json> parse(const std::string& text, bool* tooDeep) {
    auto parsed = parseBoundedJson(text);
    if (!parsed) return std::nullopt;
    if (tooDeep) *tooDeep = parsed->tooDeep;
    return std::move(parsed->doc);
}

FileRead load(const std::string& path) {
    FileRead r;
    std::string text, error;
    switch (platform::readRegularFile(path, text, error, platform::LinkRule::Follow, kMaxFileBytes)) {
        case platform::ReadStatus::Missing:
            // A missing file is no failure here: r goes back as constructed, without an error
            // being logged.
            return r;
        case platform::ReadStatus::NotRegular:
            r.status = FileRead::Status::Unusable;
            r.why = "is not a regular file (" + error + ")";
            return r;
        case platform::ReadStatus::Failed:
        case platform::ReadStatus::TooLarge:
            r.status = FileRead::Status::Unusable;
            r.why = "cannot be read (" + error + ")";
            return r;
        case platform::ReadStatus::Ok:
            break;
    }
    std::optional<json> doc = parse(text, &r.tooDeep);
    if (!doc) {
        r.status = FileRead::Status::Unusable;
        r.why = "does not parse";
        return r;
    }
    r.status = FileRead::Status::Ok;
    r.doc = std::move(*doc);
    return r;
}

// Folds missing and unusable files into one empty result; load() is the call that tells them
// apart.
std::optional<json> readFile(const std::string& path, bool* tooDeep) {
    FileRead r = load(path);
    if (r.status != FileRead::Status::Ok) return std::nullopt;
    if (tooDeep) *tooDeep = r.tooDeep;
    return std::move(r.doc);
}

int toInt(const json& value) {
    if (value.is_number_float()) {
        // Cut toward zero, after clamping: converting an out-of-range double
        // to int is undefined.
        double d = value.get<double>();
        // NaN compares false against both bounds below and would otherwise reach the cast.
        if (std::isnan(d)) return 0;
        if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
        if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
        return static_cast<int>(d);
    }
    // Must come before the signed test, since the library counts unsigned values as integers too.
    // Read as int64_t, 18446744073709551615 would come out as -1 instead of INT_MAX.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(u);
    }
    if (value.is_number_integer()) {
        auto i = value.get<std::int64_t>();
        if (i > INT_MAX) return INT_MAX;
        if (i < INT_MIN) return INT_MIN;
        return static_cast<int>(i);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return value.get<int>();  // raises "type must be number, but is ..."
}

namespace {

bool toBool(const json& v) { return v.get<bool>(); }

// Nothing for a number beyond the float range (it would become an
// infinity): the key then keeps its default.
std::optional<float> toFloat(const json& v) {
    if (!v.is_number()) return v.get<float>();  // raises the library's type error
    const double d = v.get<double>();
    // The range is checked in double, before narrowing: 1e39 is finite as a double but above
    // FLT_MAX, about 3.4e38.
    if (!std::isfinite(d) || d > FLT_MAX || d < -FLT_MAX) return std::nullopt;
    return static_cast<float>(d);
}

void readBool(const json& obj, const char* key, bool& out) {
    auto it = obj.find(key);
    if (it != obj.end()) out = toBool(*it);
}

void readInt(const json& obj, const char* key, int& out) {
    auto it = obj.find(key);
    if (it != obj.end()) out = toInt(*it);
}

void readFloat(const json& obj, const char* key, float& out) {
    auto it = obj.find(key);
    // out doubles as the fallback, so a number out of range leaves the value it came in with.
    if (it != obj.end()) out = toFloat(*it).value_or(out);
}

// Makes doc[key] an object, replacing whatever else it held.
json& objectMember(json& doc, const char* key) {
    // operator[] inserts null for an absent key but throws on a document that is neither an object
    // nor null, so the setters run ensureObject() first.
    json& member = doc[key];
    if (!member.is_object()) member = json::object();
    return member;
}

void ensureObject(json& doc) {
    if (!doc.is_object()) doc = json::object();
}

}  // namespace

// Absent keys keep the struct defaults, and a document that is no object yields nothing but
// defaults. A present key of the wrong type, such as a string for "voxelMode", makes the library
// throw out of this function, and the values read so far are lost.
SettingsFileValues fromJson(const json& doc) {
    SettingsFileValues out;
    if (!doc.is_object()) return out;
    AppSettings& s = out.settings;
    readInt(doc, "maxTerrainGridResolution", s.maxTerrainGridResolution);
    if (auto it = doc.find("features"); it != doc.end() && it->is_object()) {
        const json& f = *it;
        readBool(f, "shadows", s.shadows);
        readBool(f, "ambientOcclusion", s.ambientOcclusion);
        readBool(f, "antiAliasing", s.antiAliasing);
        readInt(f, "msaaSamples", s.msaaSamples);
        readBool(f, "fog", s.fog);
        readBool(f, "specular", s.specular);
        readBool(f, "atmosphere", s.atmosphere);
    }
    readInt(doc, "fpsLimit", s.fpsLimit);
    readBool(doc, "vsyncEnabled", s.vsyncEnabled);
    readBool(doc, "voxelMode", s.voxelMode);
    readInt(doc, "maxVoxelThreads", s.maxVoxelThreads);
    readBool(doc, "snowLayer", s.snowLayer);
    readInt(doc, "voxelBuild", s.voxelBuild);
    readBool(doc, "exportHeightmap", s.exportHeightmap);
    readBool(doc, "exportTextures", s.exportTextures);
    readBool(doc, "exportFrost", s.exportFrost);

    if (auto it = doc.find("cameraSpeed"); it != doc.end()) out.cameraSpeed = toFloat(*it);  // none beyond the float range

    if (auto it = doc.find("windowState"); it != doc.end()) {
        WindowVisibility w;
        if (it->is_object()) {
            readBool(*it, "showSettings", w.showSettings);
            readBool(*it, "showLight", w.showLight);
            readBool(*it, "showCamera", w.showCamera);
            readBool(*it, "showFog", w.showFog);
        }
        // Set even when the value is no object: the key's presence alone yields a
        // WindowVisibility, then with its defaults.
        out.windowState = w;
    }

    // This key decides for the whole group: without it the other fog keys are ignored and out.fog
    // stays as constructed.
    if (auto it = doc.find("fogEnabled"); it != doc.end()) {
        FogSettings f;
        f.enabled = toBool(*it);
        readFloat(doc, "fogDensity", f.density);
        readFloat(doc, "fogHeightFalloff", f.heightFalloff);
        // An array of another length leaves the default colour. Channels fall back one by one:
        // [0.5, 1e39, 0.2] replaces the first and third and keeps the default second.
        if (auto c = doc.find("fogColor"); c != doc.end() && c->is_array() && c->size() == 3) {
            for (std::size_t i = 0; i < 3; ++i) f.color[i] = toFloat((*c)[i]).value_or(f.color[i]);
        }
        readFloat(doc, "fogStartDistance", f.startDistance);
        readFloat(doc, "fogMaxOpacity", f.maxOpacity);
        out.fog = f;
    }
    return out;
}

// Overwrites its own keys in place and leaves the others alone, both at the top level and inside
// "features".
void setRenderKeys(json& doc, const AppSettings& s) {
    ensureObject(doc);
    doc["maxTerrainGridResolution"] = s.maxTerrainGridResolution;
    doc["voxelMode"] = s.voxelMode;
    json& f = objectMember(doc, "features");
    f["shadows"] = s.shadows;
    f["ambientOcclusion"] = s.ambientOcclusion;
    f["antiAliasing"] = s.antiAliasing;
    f["msaaSamples"] = s.msaaSamples;
    f["fog"] = s.fog;
    f["specular"] = s.specular;
    f["atmosphere"] = s.atmosphere;
    doc["fpsLimit"] = s.fpsLimit;
    doc["vsyncEnabled"] = s.vsyncEnabled;
    doc["maxVoxelThreads"] = s.maxVoxelThreads;
    doc["snowLayer"] = s.snowLayer;
    doc["voxelBuild"] = s.voxelBuild;
    // fromJson() does not read this key, so it is dropped rather than carried along in rewritten
    // files.
    doc.erase("renderQuality");
}

void setWindowState(json& doc, const WindowVisibility& w) {
    ensureObject(doc);
    json& ws = objectMember(doc, "windowState");
    ws["showSettings"] = w.showSettings;
    ws["showLight"] = w.showLight;
    ws["showCamera"] = w.showCamera;
    ws["showFog"] = w.showFog;
}

void setFogKeys(json& doc, const FogSettings& f) {
    ensureObject(doc);
    // Floats are widened to double so the file holds the 32-bit value exactly.
    doc["fogEnabled"] = f.enabled;
    doc["fogDensity"] = static_cast<double>(f.density);
    doc["fogHeightFalloff"] = static_cast<double>(f.heightFalloff);
    doc["fogColor"] = json::array({static_cast<double>(f.color[0]), static_cast<double>(f.color[1]),
                                   static_cast<double>(f.color[2])});
    doc["fogStartDistance"] = static_cast<double>(f.startDistance);
    doc["fogMaxOpacity"] = static_cast<double>(f.maxOpacity);
}

void setShutdownKeys(json& doc, std::optional<float> cameraSpeed, const WindowVisibility& w,
                     bool exportHeightmap, bool exportTextures, bool exportFrost) {
    ensureObject(doc);
    // Without a speed, one already stored in the document stays.
    if (cameraSpeed) doc["cameraSpeed"] = static_cast<double>(*cameraSpeed);
    setWindowState(doc, w);
    doc["exportHeightmap"] = exportHeightmap;
    doc["exportTextures"] = exportTextures;
    doc["exportFrost"] = exportFrost;
}

std::string dump(const json& doc) {
    // Invalid UTF-8 becomes the replacement character U+FFFD instead of raising an exception, and
    // valid non-ASCII text is written unescaped.
    return doc.dump(4, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

std::mutex& writerMutex() {
    // Allocated once and never freed, so code still running during static destruction cannot lock
    // a destroyed mutex.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// An empty result means the file must not be written, and the reason is already logged. A missing
// file gives an empty object instead, so a first save can create it.
std::optional<json> documentToRewrite(const std::string& path) {
    FileRead r = load(path);
    if (r.status == FileRead::Status::Missing) return json::object();
    if (r.status == FileRead::Status::Unusable) {
        // It may hold settings the user stored; a rewrite would lose them.
        logError("Application: " + path + " " + r.why + ": not rewritten, the file was left as it is");
        return std::nullopt;
    }
    if (r.tooDeep) {
        // Its deeper values were dropped while reading; writing the rest
        // back would lose them.
        logError("Application: " + path + " nests deeper than " + std::to_string(kMaxStoredJsonDepth) +
                 " levels: not rewritten, the file was left as it is");
        return std::nullopt;
    }
    return std::move(r.doc);
}

bool writeDocument(const std::string& path, const json& doc) {
    // The whole text is built before the file is touched, so a failure while serialising, running
    // out of memory included, leaves the stored file alone.
    std::string text;
    try {
        text = dump(doc);
    } catch (...) {
        logError("Application: " + path + " not written: the document cannot be serialised");
        return false;
    }
    std::string why;
    if (!platform::replaceFile(path, text, why)) {
        logError("Application: " + path + " not written, the file was left as it is: " + why);
        return false;
    }
    return true;
}

}  // namespace orvane::settings
