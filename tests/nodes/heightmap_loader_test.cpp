/*
 * Checks that PNG files become grey floats from 0 to 1, that 8-bit images are smoothed and 16-bit
 * ones are not, and that unusable files are refused. The tests encode small images with lodepng in
 * the working directory, load them back and compare pixels, bit depth and log text. Truncated
 * files and rewritten headers reach the failure paths. The log is started once for the suite and
 * read as a whole, so it can hold lines of earlier tests; searches that quote a file name rely on
 * that name being used by one test only.
 */
#include "nodes/heightmap_loader.h"

#include "app/core/logger.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace orvane {
namespace {

// True when the log holds an ERROR line naming the file in single quotes.
bool loggedErrorFor(const std::string& log, const std::string& file) {
    // The level and the name must stand on the same line, so an error about another file does not
    // count. The closing and opening quotes keep a name from matching as part of a longer one.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[ERROR]") != std::string::npos && line.find("'" + file + "'") != std::string::npos)
            return true;
    return false;
}

std::string readLog() {
    // Opened afresh on each call, so the text includes what was logged since the last one. A log
    // that cannot be opened reads as an empty string.
    std::ifstream in("orvane.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class HeightmapLoaderTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The folder given here must be the working
    // directory, since readLog opens the log by its bare name.
    static void SetUpTestSuite() { Logger::instance().init("."); }

    static void writeGrey8(const std::string& path, int w, int h, const std::vector<unsigned char>& v) {
        // lodepng returns 0 for success. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        ASSERT_EQ(lodepng::encode(path, v, w, h, LCT_GREY, 8), 0u);
    }
    static void writeGrey16(const std::string& path, int w, int h, const std::vector<unsigned>& v) {
        std::vector<unsigned char> be;
        // PNG stores 16-bit samples with the high byte first, and the encoder expects them that
        // way: 32768 becomes 0x80, 0x00. Bits above the lowest 16 are dropped.
        for (unsigned s : v) {
            be.push_back(static_cast<unsigned char>(s >> 8));
            be.push_back(static_cast<unsigned char>(s & 0xff));
        }
        ASSERT_EQ(lodepng::encode(path, be, w, h, LCT_GREY, 16), 0u);
    }
    static std::vector<unsigned char> fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void writeBytes(const std::string& path, const std::vector<unsigned char>& b) {
        // Binary mode keeps the bytes as they are; text mode on Windows would put a carriage
        // return before each 0x0A.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

// Also from a folder and under a name with letters beyond ASCII, as the
// open dialog hands them over (UTF-8).
TEST_F(HeightmapLoaderTest, SixteenBitSamplesMapToUnitRange) {
    ASSERT_TRUE(test::nonAsciiNamesShowPathFaults()) << "the ANSI code page is UTF-8: the names prove nothing";
    std::filesystem::create_directories(test::utf8Path("Gr\u00f6\u00dfe"));
    for (const std::string path : {"h16.png", "Gr\u00f6\u00dfe/H\u00f6he.png"}) {
        // Each round writes the file under its plain name and then moves it, so the encoder never
        // has to open the non-ASCII path itself.
        writeGrey16("h16.png", 3, 1, {0, 32768, 65535});
        if (path != "h16.png") std::filesystem::rename("h16.png", test::utf8Path(path));
        HeightmapData d;
        ASSERT_TRUE(HeightmapLoader::load(path, d)) << path;
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.height, 1);
        EXPECT_EQ(d.bitDepth, 16);
        ASSERT_EQ(d.pixels.size(), 3u);
        EXPECT_FLOAT_EQ(d.pixels[0], 0.0f);
        // 32768 / 65535 is 0.5000076, just above one half because the divisor is the largest
        // sample.
        EXPECT_NEAR(d.pixels[1], 0.50001f, 1e-5f);
        EXPECT_FLOAT_EQ(d.pixels[2], 1.0f);
        EXPECT_NE(readLog().find("HeightmapLoader: loaded '" + path + "' (3x1, 16-bit)"), std::string::npos);
    }
}

TEST_F(HeightmapLoaderTest, SixteenBitRowsKeepImageOrderWithoutSmoothing) {
    // Two rows: the first image row comes first; no blur on 16-bit data.
    // (256 keeps the encoder from reducing the image to 8 bits.)
    writeGrey16("rows.png", 2, 2, {65535, 256, 0, 0});
    HeightmapData d;
    ASSERT_TRUE(HeightmapLoader::load("rows.png", d));
    EXPECT_EQ(d.bitDepth, 16);
    // Exact equality is possible because no filter touches the samples; smoothing would mix the
    // bright first row into the zero row below.
    EXPECT_EQ(d.pixels, (std::vector<float>{1.0f, 256.0f / 65535.0f, 0.0f, 0.0f}));
}

TEST_F(HeightmapLoaderTest, EightBitImagesAreSmoothed) {
    {
        // The filter's weights sum to 1 and the border repeats the edge pixel, so a constant image
        // must stay constant right up to its corners.
        writeGrey8("const.png", 4, 3, std::vector<unsigned char>(12, 100));
        HeightmapData d;
        ASSERT_TRUE(HeightmapLoader::load("const.png", d));
        EXPECT_EQ(d.bitDepth, 8);
        for (float v : d.pixels) EXPECT_NEAR(v, 100.0f / 255.0f, 1e-6f);
    }
    {
        // The smallest image: each neighbour the filter asks for is clamped back to the single
        // pixel.
        writeGrey8("one.png", 1, 1, {200});
        HeightmapData d;
        ASSERT_TRUE(HeightmapLoader::load("one.png", d));
        ASSERT_EQ(d.pixels.size(), 1u);
        EXPECT_NEAR(d.pixels[0], 200.0f / 255.0f, 1e-6f);
    }
    {
        std::vector<unsigned char> v(25, 0);
        v[2 * 5 + 2] = 255;
        writeGrey8("spot.png", 5, 5, v);
        HeightmapData d;
        ASSERT_TRUE(HeightmapLoader::load("spot.png", d));
        // The weights are 1/4, 1/2, 1/4 in each direction. Multiplied, they leave 1/4 at the
        // centre, 1/8 beside it and 1/16 diagonally; the outer ring lies beyond the filter's
        // reach.
        const float expected[5][5] = {{0, 0, 0, 0, 0},
                                      {0, 0.0625f, 0.125f, 0.0625f, 0},
                                      {0, 0.125f, 0.25f, 0.125f, 0},
                                      {0, 0.0625f, 0.125f, 0.0625f, 0},
                                      {0, 0, 0, 0, 0}};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(d.pixels[r * 5 + c], expected[r][c]) << r << "," << c;
    }
    EXPECT_NE(readLog().find("HeightmapLoader: applied value smoothing for 8-bit PNG"), std::string::npos);
}

TEST_F(HeightmapLoaderTest, ColourImageDecodesToOneGreyChannel) {
    // Pure white and black pixels are grey 1 and 0 whatever the luma weights.
    std::vector<unsigned char> rgb = {255, 255, 255, 0, 0, 0, 255, 255, 255};
    ASSERT_EQ(lodepng::encode("rgb.png", rgb, 3, 1, LCT_RGB, 8), 0u);
    HeightmapData d;
    ASSERT_TRUE(HeightmapLoader::load("rgb.png", d));
    ASSERT_EQ(d.pixels.size(), 3u);
    EXPECT_EQ(d.bitDepth, 8);
    // After the 3 x 3 smoothing of the row: (2*1 + 1*0 ... ) edge-clamped.
    EXPECT_NEAR(d.pixels[0], 0.75f, 1e-6f);
    // The middle pixel gets 1/4 + 0 + 1/4 = 0.5. At the left end the missing neighbour repeats the
    // white pixel: 1/4 + 1/2 + 0 = 0.75. The image has one row, so the vertical direction changes
    // nothing.
    EXPECT_NEAR(d.pixels[1], 0.5f, 1e-6f);
    EXPECT_NEAR(d.pixels[2], 0.75f, 1e-6f);
}

TEST_F(HeightmapLoaderTest, FailuresLeaveTheRecordAndLogThePath) {
    // Every failing load below gets this same record, and its marked values are checked once at
    // the end, so a failure that wrote to them at any stage would be noticed.
    HeightmapData keep;
    keep.width = 7;
    keep.pixels = {0.5f};

    // Missing file.
    EXPECT_FALSE(HeightmapLoader::load("missing.png", keep));
    EXPECT_NE(readLog().find("HeightmapLoader: failed to read info from 'missing.png'"), std::string::npos);

    // Not an image at all.
    writeBytes("junk.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_FALSE(HeightmapLoader::load("junk.png", keep));
    EXPECT_NE(readLog().find("HeightmapLoader: failed to read info from 'junk.png'"), std::string::npos);

    // Empty file.
    writeBytes("empty.png", {});
    EXPECT_FALSE(HeightmapLoader::load("empty.png", keep));

    // A truncated file: the header is intact, the pixel data is cut short.
    for (int depth : {8, 16}) {
        std::vector<unsigned> samples(64 * 64);
        // Scrambled samples compress badly, so the pixel data makes up nearly all of the file and
        // half of it cannot be enough. Sample 1 is 0x9E37; values that outgrow 16 bits are trimmed
        // by the writers.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned>((i * 2654435761u) >> 16);
        const std::string full = "full" + std::to_string(depth) + ".png";
        const std::string cut = "cut" + std::to_string(depth) + ".png";
        if (depth == 16) {
            writeGrey16(full, 64, 64, samples);
        } else {
            // The conversion to bytes keeps the low 8 bits, so 0x9E37 becomes 0x37.
            std::vector<unsigned char> b(samples.begin(), samples.end());
            writeGrey8(full, 64, 64, b);
        }
        auto bytes = fileBytes(full);
        // The cut keeps the front half, where the header chunk stands, so reading the size and
        // depth still works and the failure comes from the decode.
        bytes.resize(bytes.size() / 2);
        writeBytes(cut, bytes);
        EXPECT_FALSE(HeightmapLoader::load(cut, keep)) << depth;
        // The message names the bit depth, which can only be known if the header was read before
        // the load failed.
        EXPECT_NE(readLog().find("HeightmapLoader: failed to load " + std::to_string(depth) +
                                 "-bit PNG '" + cut + "'"),
                  std::string::npos)
            << depth;
    }
    EXPECT_EQ(keep.width, 7);
    EXPECT_EQ(keep.pixels, std::vector<float>{0.5f});
}

TEST_F(HeightmapLoaderTest, HugeHeaderSizesAreRejectedBeforeDecoding) {
    writeGrey8("small.png", 1, 1, {10});
    const auto base = fileBytes("small.png");
    struct Case {
        unsigned w, h;
    };
    // Sizes beyond a texture (rejected by our check), and sizes a decode would
    // need gigabytes for (the decoder's own header check refuses those).
    struct Expect {
        Case size;
        bool ourCheck;
    };
    const Expect cases[] = {{{16385, 1}, true}, {{1, 20000}, true}, {{20000, 20000}, true},
                            {{100000, 100000}, false}, {{60000, 60000}, false}};
    for (const auto& [c, ourCheck] : cases) {
        // Each case patches a fresh copy of the valid 1 x 1 file.
        auto b = base;
        // IHDR data starts after the 8-byte signature and the chunk's length and type.
        auto put32 = [&](size_t at, unsigned v) {
            // PNG integers are big-endian: 20000 is 0x4E20 and is written as 00 00 4E 20.
            b[at] = static_cast<unsigned char>(v >> 24);
            b[at + 1] = static_cast<unsigned char>(v >> 16);
            b[at + 2] = static_cast<unsigned char>(v >> 8);
            b[at + 3] = static_cast<unsigned char>(v);
        };
        put32(16, c.w);
        put32(20, c.h);
        // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and
        // is stored right behind them at 29. It must be computed after both sizes are written, or
        // the file would be refused for a bad checksum instead of its size.
        put32(29, lodepng_crc32(&b[12], 17));
        const std::string name = "huge" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        writeBytes(name, b);
        HeightmapData d;
        EXPECT_FALSE(HeightmapLoader::load(name, d)) << name;
        EXPECT_TRUE(d.pixels.empty());
        const std::string log = readLog();
        EXPECT_TRUE(loggedErrorFor(log, name)) << name;
        // Only the loader's own check words the message with the size; for the other cases an
        // error line that names the file is enough.
        if (ourCheck) {
            EXPECT_NE(log.find("HeightmapLoader: image size " + std::to_string(c.w) + "x" +
                               std::to_string(c.h) + " of '" + name + "'"),
                      std::string::npos)
                << name;
        }
    }
}

TEST(HeightmapSmoothing, IgnoresARecordSmallerThanTheGivenSize) {
    HeightmapData d;
    d.pixels = {1.0f, 2.0f};
    // The size comes from the arguments, not from the record: 4 x 4 needs 16 values and only two
    // are there, so the call must return before it indexes by that size.
    HeightmapLoader::smoothValues(d, 4, 4);
    EXPECT_EQ(d.pixels, (std::vector<float>{1.0f, 2.0f}));
}

}  // namespace
}  // namespace orvane
