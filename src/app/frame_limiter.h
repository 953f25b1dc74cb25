#pragma once
// The frame limiter's decision for one frame, a pure function of the applied
// settings and the time spent since the frame began.
namespace orvane {

struct FrameWait {
    bool limit = false;         // the limiter applies to this frame
    double target = 0.0;        // seconds the frame should last
    double sleepSeconds = 0.0;  // sleep this long first (0: none), then spin to target
};

// With vsync off and fpsLimit above 0, the frame lasts 1 / fpsLimit seconds:
// when more than 2 ms remain, sleep until 1 ms before the end (whole
// microseconds, cut), and spin on the timer for the rest.
inline FrameWait decideFrameWait(int fpsLimit, bool vsyncEnabled, double elapsed) {
    FrameWait w;
    if (fpsLimit <= 0 || vsyncEnabled) return w;
    w.limit = true;
    w.target = 1.0 / fpsLimit;
    double rest = w.target - elapsed;
    if (elapsed < w.target && rest > 0.002) {
        long long micros = static_cast<long long>((rest - 0.001) * 1e6);
        w.sleepSeconds = static_cast<double>(micros) / 1e6;
    }
    return w;
}

// The frame time used for motion: clamped to 0.1 ms .. 100 ms.
inline float clampFrameTime(double dt) {
    float f = static_cast<float>(dt);
    if (!(f >= 0.0001f)) return 0.0001f;
    return f > 0.1f ? 0.1f : f;
}

}  // namespace orvane
