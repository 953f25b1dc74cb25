/*
 * Reads an image file into memory, checks its size from the header, decodes it to one channel and
 * scales the samples to floats from 0 to 1. The 16-bit and 8-bit branches differ in divisor and in
 * that 8-bit data is smoothed afterwards. load wraps the whole path and turns exceptions into a
 * logged failure. The result is built in a local record and moved to the caller at the end.
 */
#include "nodes/heightmap_loader.h"

#include "app/core/logger.h"
#include "platform/wide_path.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace orvane {
namespace {

// Decoded samples belong to stb_image and have to go back through its own free function; as a
// unique_ptr deleter this also covers the early returns.
struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

// The whole file in memory, so that the header query and the decode see the
// same bytes (the file cannot change between them) and it is opened once.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* f = platform::openFile(path, "rb");
    if (!f) return false;
    // The length comes from seeking to the end. A failed seek or tell leaves -1, which the range
    // check refuses along with an empty file.
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    // stb_image takes the length as an int.
    ok = ok && size > 0 && size <= INT_MAX && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

bool loadImpl(const std::string& path, HeightmapData& out) {
    const std::string quoted = "'" + path + "'";
    std::vector<unsigned char> bytes;
    int w = 0, h = 0, comp = 0;
    if (!readFile(path, bytes) ||
        !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp)) {
        logError("HeightmapLoader: failed to read info from " + quoted);
        return false;
    }
    // Checked before decoding, so an oversized header costs no pixel memory. At the limit, 16384 x
    // 16384 floats already take 1 GiB.
    if (w <= 0 || h <= 0 || w > HeightmapLoader::kMaxDimension ||
        h > HeightmapLoader::kMaxDimension) {
        logError("HeightmapLoader: image size " + std::to_string(w) + "x" + std::to_string(h) +
                 " of " + quoted + " is outside 1.." +
                 std::to_string(HeightmapLoader::kMaxDimension) + " per side");
        return false;
    }
    const int len = static_cast<int>(bytes.size());
    const bool is16 = stbi_is_16_bit_from_memory(bytes.data(), len) != 0;

    // Everything below is sized from the decode itself, not from the header
    // query, so the pixel loop can never read past the decoded samples.
    int dw = 0, dh = 0, dcomp = 0;
    HeightmapData data;
    if (is16) {
        // The final 1 requests a single channel whatever the file holds, so the buffer has exactly
        // dw * dh samples; dcomp reports the file's own channel count and is not used.
        std::unique_ptr<stbi_us, StbFree> samples(
            stbi_load_16_from_memory(bytes.data(), len, &dw, &dh, &dcomp, 1));
        if (!samples || dw <= 0 || dh <= 0 || dw > HeightmapLoader::kMaxDimension ||
            dh > HeightmapLoader::kMaxDimension) {
            logError("HeightmapLoader: failed to load 16-bit PNG " + quoted);
            return false;
        }
        const size_t n = static_cast<size_t>(dw) * static_cast<size_t>(dh);
        data.pixels.resize(n);
        for (size_t i = 0; i < n; ++i) data.pixels[i] = samples.get()[i] / 65535.0f;
        data.bitDepth = 16;
    } else {
        std::unique_ptr<stbi_uc, StbFree> samples(
            stbi_load_from_memory(bytes.data(), len, &dw, &dh, &dcomp, 1));
        if (!samples || dw <= 0 || dh <= 0 || dw > HeightmapLoader::kMaxDimension ||
            dh > HeightmapLoader::kMaxDimension) {
            logError("HeightmapLoader: failed to load 8-bit PNG " + quoted);
            return false;
        }
        const size_t n = static_cast<size_t>(dw) * static_cast<size_t>(dh);
        data.pixels.resize(n);
        // Full white, 255, maps to exactly 1.0, and 128 to about 0.502.
        for (size_t i = 0; i < n; ++i) data.pixels[i] = samples.get()[i] / 255.0f;
        data.bitDepth = 8;
    }
    data.width = dw;
    data.height = dh;
    // One 8-bit level is 1/255, about 0.0039, so over a height range of 100 the ground would rise
    // in steps of about 0.39. 16-bit steps are 257 times finer and are left as decoded.
    if (!is16) {
        HeightmapLoader::smoothValues(data, dw, dh);
        logInfo("HeightmapLoader: applied value smoothing for 8-bit PNG");
    }
    out = std::move(data);
    logInfo("HeightmapLoader: loaded " + quoted + " (" + std::to_string(out.width) + "x" +
            std::to_string(out.height) + ", " + std::to_string(out.bitDepth) + "-bit)");
    return true;
}

}  // namespace

bool HeightmapLoader::load(const std::string& path, HeightmapData& out) {
    // Growing the buffers or building the messages can throw, for example when memory runs out.
    try {
        return loadImpl(path, out);
    } catch (const std::exception& e) {
        logError("HeightmapLoader: failed to load '" + path + "': " + e.what());
    } catch (...) {
        logError("HeightmapLoader: failed to load '" + path + "'");
    }
    return false;
}

void HeightmapLoader::smoothValues(HeightmapData& data, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    // A longer array is accepted and comes out cut to n values.
    if (data.pixels.size() < n) return;  // the record does not hold that image
    // The blur needs its own output buffer, since each cell reads neighbours that must still hold
    // their unblurred values.
    std::vector<float> out(n, 0.0f);
    const float* src = data.pixels.data();
    static constexpr float kWeights[3] = {1.0f, 2.0f, 1.0f};
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            float sum = 0.0f;
            for (int dr = -1; dr <= 1; ++dr) {
                const int rr = std::clamp(r + dr, 0, height - 1);
                for (int dc = -1; dc <= 1; ++dc) {
                    const int cc = std::clamp(c + dc, 0, width - 1);
                    // The nine weight products add up to 16, hence the factor 0.0625 below. A lone
                    // 1.0 among zeros becomes 4/16 = 0.25, its side neighbours 0.125 and its
                    // diagonal ones 0.0625. In an image corner the clamping counts the corner
                    // sample (1+2) * (1+2) = 9 times out of 16.
                    sum += kWeights[dr + 1] * kWeights[dc + 1] *
                           src[static_cast<size_t>(rr) * width + cc];
                }
            }
            out[static_cast<size_t>(r) * width + c] = sum * 0.0625f;
        }
    }
    data.pixels = std::move(out);
}

}  // namespace orvane
