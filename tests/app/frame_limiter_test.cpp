#include "app/frame_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane {
namespace {

TEST(FrameLimiter, Decision) {
    struct Case {
        int fps;
        bool vsync;
        double elapsed;
        bool limit;
        double sleep;  // expected sleep in seconds
    } cases[] = {
        {60, true, 0.001, false, 0.0},     // vsync paces the frames
        {0, false, 0.001, false, 0.0},     // no limit
        {-5, false, 0.001, false, 0.0},
        {60, false, 0.0, true, 0.015666},  // sleep until 1 ms before the end, whole microseconds
        {60, false, 0.010, true, 0.005666},
        {60, false, 0.0147, true, 0.0},    // 1.97 ms left: spin only
        {60, false, 0.020, true, 0.0},     // frame already too long
        {100, false, 0.0, true, 0.009},
    };
    for (const auto& c : cases) {
        FrameWait w = decideFrameWait(c.fps, c.vsync, c.elapsed);
        EXPECT_EQ(w.limit, c.limit) << c.fps << " " << c.elapsed;
        EXPECT_NEAR(w.sleepSeconds, c.sleep, 1.5e-6) << c.fps << " " << c.elapsed;
        if (c.limit) {
            EXPECT_DOUBLE_EQ(w.target, 1.0 / c.fps);
        }
        // Never sleep past the point where the spin takes over.
        EXPECT_LE(w.sleepSeconds, std::max(0.0, w.target - c.elapsed));
    }
}

TEST(FrameLimiter, FrameTimeClamp) {
    EXPECT_FLOAT_EQ(clampFrameTime(2.0), 0.1f);  // a stall moves the camera at most 0.1 s
    EXPECT_FLOAT_EQ(clampFrameTime(0.0), 0.0001f);
    EXPECT_FLOAT_EQ(clampFrameTime(-1.0), 0.0001f);
    EXPECT_FLOAT_EQ(clampFrameTime(0.016), 0.016f);
}

}  // namespace
}  // namespace orvane
