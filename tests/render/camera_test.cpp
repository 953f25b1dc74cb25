/*
 * The camera's matrices, angles, movement and screen mapping are held against references built
 * with glm or worked out by hand. Mode 1 is perspective and mode 0 orthographic; both answer
 * through the same matrix getters, while the eye position and the orthographic centre are kept
 * apart. Each test makes its own cameras, so nothing carries over between tests, but calls within
 * one test often build on the state the previous call left.
 */
#include "render/camera.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

namespace orvane {
namespace {

// The tolerance is absolute for elements up to 1 and relative above: with tol 1e-4 an expected 500
// may be off by 0.05. The first index is the column, as in glm.
void expectMatNear(const glm::mat4& a, const glm::mat4& b, float tol, const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tol * std::max(1.0f, std::fabs(b[c][r])))
                << what << " element [" << c << "][" << r << "]";
}

TEST(Camera, DefaultsMatchTheFreshCamera) {
    Camera cam;
    EXPECT_EQ(cam.mode(), 1);
    // Yaw -90 and pitch 45 give (0, sin 45, -cos 45): the camera looks up and towards -z.
    const glm::vec3 f = cam.forward();
    EXPECT_NEAR(f.x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.y, 0.70710678f, 1e-6f);
    EXPECT_NEAR(f.z, -0.70710678f, 1e-6f);
    EXPECT_EQ(cam.position(), glm::vec3(0.0f, 0.5f, 2.0f));
    EXPECT_FLOAT_EQ(cam.speed(), 100.0f);
    expectMatNear(cam.projectionMatrix(),
                  glm::perspective(glm::radians(45.0f), 4.0f / 3.0f, 0.1f, 10000.0f), 1e-6f,
                  "default projection");
}

// Angles are in degrees, as the camera takes them; the glm references convert them to radians.
struct PerspectiveCase {
    glm::vec3 pos;
    float yaw, pitch, fov, aspect, nearP, farP;
};

TEST(Camera, PerspectiveMatricesMatchGlm) {
    // Pitches stop at 89 either way: at 90 the view direction would be parallel to the up vector,
    // and lookAt would have no sideways axis to build from.
    const std::vector<PerspectiveCase> cases = {
        {{0, 0.5f, 2}, -90, 45, 45, 4.0f / 3.0f, 0.1f, 10000},
        {{-512, 500, -512}, 45, -34.63f, 60, 16.0f / 9.0f, 1, 100000},
        {{100, -20, 37}, 200, 89, 30, 1, 0.5f, 500},
        {{3, 4, 5}, 359, -89, 90, 0.5f, 0.01f, 10},
    };
    for (const auto& c : cases) {
        Camera cam;
        cam.setPosition(c.pos);
        cam.setYaw(c.yaw);
        cam.setPitch(c.pitch);
        cam.setPerspective(c.fov, c.aspect, c.nearP, c.farP);
        const glm::mat4 proj = glm::perspective(glm::radians(c.fov), c.aspect, c.nearP, c.farP);
        // This reference borrows the camera's own forward(), so it shows only that the view matrix
        // agrees with it; a wrong direction is caught by the angle-based reference below.
        const glm::mat4 view =
            glm::lookAt(c.pos, c.pos + cam.forward(), glm::vec3(0.0f, 1.0f, 0.0f));
        expectMatNear(cam.projectionMatrix(), proj, 1e-5f, "projection");
        expectMatNear(cam.viewMatrix(), view, 1e-4f, "view");
        // The view-projection against glm built from the angles alone, not
        // from anything the camera computed: yaw turns from +x towards +z,
        // pitch lifts towards +y.
        const float yaw = glm::radians(c.yaw), pitch = glm::radians(c.pitch);
        const glm::vec3 dir(std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                            std::sin(yaw) * std::cos(pitch));
        const glm::mat4 vpRef =
            glm::perspective(glm::radians(c.fov), c.aspect, c.nearP, c.farP) *
            glm::lookAt(c.pos, c.pos + dir, glm::vec3(0.0f, 1.0f, 0.0f));
        expectMatNear(cam.viewProjectionMatrix(), vpRef, 1e-4f, "view-projection");
        // A point straight ahead lands in the middle of the screen, in depth.
        const glm::vec4 clip =
            cam.viewProjectionMatrix() * glm::vec4(c.pos + dir * (0.5f * (c.nearP + c.farP)), 1.0f);
        EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-3f);
        EXPECT_NEAR(clip.y / clip.w, 0.0f, 1e-3f);
        EXPECT_GT(clip.z / clip.w, -1.0f);
        EXPECT_LT(clip.z / clip.w, 1.0f);
    }
}

TEST(Camera, OrthographicMatchesGlmAndIgnoresTheEye) {
    struct Case {
        glm::vec2 centre, size;
        float zoom;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {800, 600}, 2},
        {{-120, 55}, {1024, 768}, 1},
        {{7.5f, -3}, {300, 900}, 0.1f},
    };
    for (const auto& c : cases) {
        Camera cam;
        cam.setMode(0);
        // An eye position that must not show up in any orthographic result.
        cam.setPosition(9, 9, 9);
        cam.setOrthoCenter(c.centre.x, c.centre.y);
        cam.setOrthoSize(c.size.x, c.size.y);
        cam.setZoom(c.zoom);
        // Zoom divides the visible size: 800 wide at zoom 2 gives a half width of 200, 300 wide at
        // zoom 0.1 gives 1500.
        const float hw = c.size.x * 0.5f / c.zoom, hh = c.size.y * 0.5f / c.zoom;
        const glm::mat4 ref = glm::ortho(c.centre.x - hw, c.centre.x + hw, c.centre.y - hh,
                                         c.centre.y + hh, -1000.0f, 1000.0f);
        expectMatNear(cam.projectionMatrix(), ref, 1e-6f, "ortho");
        // The projection already carries the centre, so the view must be exactly the identity; any
        // offset here would be applied twice in the product.
        EXPECT_EQ(cam.viewMatrix(), glm::mat4(1.0f));
        expectMatNear(cam.viewProjectionMatrix(), ref, 1e-6f, "ortho view-projection");
        // In this mode position() reports the centre at a height of 100, not the eye set above.
        EXPECT_EQ(cam.position(), glm::vec3(c.centre.x, c.centre.y, 100.0f));
    }
    // Switching back restores the perspective view untouched.
    Camera cam;
    cam.setMode(0);
    cam.setMode(1);
    EXPECT_EQ(cam.position(), glm::vec3(0.0f, 0.5f, 2.0f));
}

TEST(Camera, RotateClampsPitchAndWrapsYaw) {
    Camera cam;
    // The vertical delta is subtracted: 45 - 100 = -55. The second call would reach -155 and stops
    // at -89.
    cam.rotate(0, 100);
    EXPECT_FLOAT_EQ(cam.pitch(), -55.0f);
    cam.rotate(0, 100);
    EXPECT_FLOAT_EQ(cam.pitch(), -89.0f);
    cam.setPitch(120);
    EXPECT_FLOAT_EQ(cam.pitch(), 89.0f);
    cam.setPitch(-300);
    EXPECT_FLOAT_EQ(cam.pitch(), -89.0f);

    struct YawCase {
        float start, delta, expected;
    };
    // The sum wraps only once it leaves 0 to 360: 350 + 20 = 370 becomes 10, while 340 + 20 = 360
    // stays 360. A zero delta still wraps, so -90 becomes 270.
    for (const YawCase& c : std::vector<YawCase>{
             {350, 20, 10}, {10, -20, 350}, {340, 20, 360}, {0, -0.5f, 359.5f}, {-90, 0, 270}}) {
        Camera c2;
        c2.setYaw(c.start);
        c2.rotate(c.delta, 0);
        EXPECT_FLOAT_EQ(c2.yaw(), c.expected) << c.start << " + " << c.delta;
    }
    // The setter stores the yaw as given; wrapping belongs to rotate().
    cam.setYaw(720);
    EXPECT_FLOAT_EQ(cam.yaw(), 720.0f);
}

TEST(Camera, SpeedAndZoomClamps) {
    Camera cam;
    cam.setSpeed(0.5f);
    EXPECT_FLOAT_EQ(cam.speed(), 1.0f);
    cam.setSpeed(10000);
    EXPECT_FLOAT_EQ(cam.speed(), 5000.0f);
    cam.zoomBy(1);
    EXPECT_FLOAT_EQ(cam.zoom(), 1.1f);
    cam.setZoom(1);
    // The lower limit keeps zoom away from zero, by which the orthographic extents are divided.
    cam.zoomBy(-10);
    EXPECT_FLOAT_EQ(cam.zoom(), 0.1f);
    cam.setZoom(25);
    EXPECT_FLOAT_EQ(cam.zoom(), 10.0f);
}

TEST(Camera, MoveFollowsPitchForwardButNotSideways) {
    Camera cam;  // yaw -90, pitch 45: forward (0, .707, -.707)
    cam.setPosition(0, 0, 0);
    cam.setSpeed(10);
    // Speed 10 for half a second is 5 units along the view direction, so the pitch shares them
    // between y and z, about 3.54 each.
    cam.move(1, 0, 0, 0.5f);
    EXPECT_NEAR(cam.position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(cam.position().y, 5.0f * 0.70710678f, 1e-4f);
    EXPECT_NEAR(cam.position().z, -5.0f * 0.70710678f, 1e-4f);
    cam.setPosition(0, 0, 0);
    cam.move(0, 1, 0, 1);  // right of facing -z is +x
    EXPECT_NEAR(cam.position().x, 10.0f, 1e-4f);
    EXPECT_NEAR(cam.position().y, 0.0f, 1e-5f);
    EXPECT_NEAR(cam.position().z, 0.0f, 1e-4f);
    cam.setPosition(0, 0, 0);
    // Up and down follow the world's y axis whatever the pitch, hence the exact comparison.
    cam.move(0, 0, -1, 1);
    EXPECT_EQ(cam.position(), glm::vec3(0.0f, -10.0f, 0.0f));
}

TEST(Camera, ScreenToWorldCornersPanAndRoundTrip) {
    Camera cam;
    cam.setMode(0);
    cam.setOrthoSize(800, 600);
    cam.setZoom(2);
    // At zoom 2 the 800 by 600 view spans 400 by 300 units around the origin. Screen y grows
    // downwards and world y upwards, so the top left corner is (-200, 150).
    const glm::vec3 tl = cam.screenToWorld({0, 0}, 800, 600);
    const glm::vec3 br = cam.screenToWorld({800, 600}, 800, 600);
    EXPECT_EQ(tl, glm::vec3(-200.0f, 150.0f, 0.0f));
    EXPECT_EQ(br, glm::vec3(200.0f, -150.0f, 0.0f));
    // The pan is divided by the zoom, 10 / 2 = 5, and the centre moves left and up, so the picture
    // moves right and down on the screen.
    cam.orthoPan(10, 10);
    EXPECT_FLOAT_EQ(cam.orthoCenter().x, -5.0f);
    EXPECT_FLOAT_EQ(cam.orthoCenter().y, 5.0f);

    // A plane point projected by the orthographic matrix lands back on the
    // pixel it came from.
    cam.setOrthoCenter(31, -12);
    cam.setZoom(1.7f);
    for (const glm::vec2 px : {glm::vec2(0, 0), glm::vec2(123, 456), glm::vec2(799, 1)}) {
        const glm::vec3 w = cam.screenToWorld(px, 800, 600);
        const glm::vec4 clip = cam.viewProjectionMatrix() * glm::vec4(w, 1.0f);
        // From -1..1 to pixels, with y flipped because row 0 is at the top.
        const float sx = (clip.x * 0.5f + 0.5f) * 800.0f;
        const float sy = (1.0f - (clip.y * 0.5f + 0.5f)) * 600.0f;
        EXPECT_NEAR(sx, px.x, 1e-3f);
        EXPECT_NEAR(sy, px.y, 1e-3f);
    }
}

TEST(Camera, Mat4MultiplyIsTheColumnMajorProduct) {
    glm::mat4 a, b;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // The two factors do not commute, so swapped operands or mixed-up rows and columns
            // show: element [0][0] is 68 for a * b but -40 for b * a.
            a[c][r] = static_cast<float>(c * 4 + r + 1);
            b[c][r] = static_cast<float>((c + 2) * (r - 1));
        }
    expectMatNear(mat4Multiply(a, b), a * b, 1e-6f, "product");
}

}  // namespace
}  // namespace orvane
