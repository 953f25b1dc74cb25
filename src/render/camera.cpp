/*
 * Turns the camera's stored angles, eye, zoom and plane size into matrices and plane points, and
 * applies the movements that change them. Perspective mode places the eye through the view matrix,
 * whereas orthographic mode keeps that matrix at identity and puts the centre and zoom into the
 * projection. Nothing is cached, so a change shows in the next query.
 */
#include "render/camera.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr float kDegToRad = static_cast<float>(3.14159265358979323846 / 180.0);
// Stopping short of 90 degrees keeps forward() from becoming parallel to the Y axis, where the
// sideways vectors in viewMatrix and move would have no length to normalise.
constexpr float kMinPitch = -89.0f;
constexpr float kMaxPitch = 89.0f;

}  // namespace

glm::mat4 mat4Multiply(const glm::mat4& a, const glm::mat4& b) {
    glm::mat4 out(0.0f);
    for (int j = 0; j < 4; ++j) {
        glm::vec4 col(0.0f);
        for (int k = 0; k < 4; ++k) col += a[k] * b[j][k];
        out[j] = col;
    }
    return out;
}

glm::vec3 Camera::forward() const {
    const float y = yaw_ * kDegToRad;
    const float p = pitch_ * kDegToRad;
    // Yaw turns about the Y axis and positive pitch looks up: yaw -90 with pitch 0 gives (0, 0,
    // -1).
    glm::vec3 f(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p));
    return f / glm::length(f);
}

glm::vec3 Camera::position() const {
    if (mode_ == kOrthographic) return {orthoCenter_.x, orthoCenter_.y, 100.0f};
    return position_;
}

glm::mat4 Camera::projectionMatrix() const {
    glm::mat4 m(0.0f);
    if (mode_ == kOrthographic) {
        // A larger zoom shows less of the plane: width 1024 at zoom 2 gives a half width of 256,
        // so 512 blocks are visible.
        const float halfW = orthoSize_.x * 0.5f / zoom_;
        const float halfH = orthoSize_.y * 0.5f / zoom_;
        const float left = orthoCenter_.x - halfW, right = orthoCenter_.x + halfW;
        const float bottom = orthoCenter_.y - halfH, top = orthoCenter_.y + halfH;
        m[0][0] = 2.0f / (right - left);
        m[1][1] = 2.0f / (top - bottom);
        // This is -2 / (far - near) = -2 / 2000; the range is symmetric about 0, so the depth
        // offset below is zero.
        m[2][2] = -0.001f;  // near -1000, far 1000
        m[3][0] = -(right + left) / (right - left);
        m[3][1] = -(top + bottom) / (top - bottom);
        m[3][2] = -0.0f;
        m[3][3] = 1.0f;
        return m;
    }
    const float t = std::tan(fov_ * kDegToRad * 0.5f);
    m[0][0] = 1.0f / (aspect_ * t);
    m[1][1] = 1.0f / t;
    m[2][2] = -(far_ + near_) / (far_ - near_);
    // Copies -z into w, so the perspective divide shrinks distant points; depth then runs from -1
    // at the near plane to 1 at the far plane.
    m[2][3] = -1.0f;
    m[3][2] = -(2.0f * far_ * near_) / (far_ - near_);
    return m;
}

glm::mat4 Camera::viewMatrix() const {
    if (mode_ == kOrthographic) return glm::mat4(1.0f);
    const glm::vec3 eye = position_;
    const glm::vec3 f = glm::normalize((position_ + forward()) - eye);
    const glm::vec3 s = glm::normalize(glm::cross(f, glm::vec3(0.0f, 1.0f, 0.0f)));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);
    // Rows (s, -s·eye), (u, -u·eye), (-f, f·eye), (0, 0, 0, 1), stored by column.
    m[0][0] = s.x;
    m[1][0] = s.y;
    m[2][0] = s.z;
    m[0][1] = u.x;
    m[1][1] = u.y;
    m[2][1] = u.z;
    m[0][2] = -f.x;
    m[1][2] = -f.y;
    m[2][2] = -f.z;
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(u, eye);
    m[3][2] = glm::dot(f, eye);
    return m;
}

glm::mat4 Camera::viewProjectionMatrix() const {
    return mat4Multiply(projectionMatrix(), viewMatrix());
}

glm::vec3 Camera::screenToWorld(const glm::vec2& point, int canvasWidth, int canvasHeight) const {
    const float w = static_cast<float>(canvasWidth);
    const float h = static_cast<float>(canvasHeight);
    // Maps the pixel to -1..1 across the canvas, then scales by the visible half width. With the
    // default camera, x = 600 on an 800-pixel canvas gives 0.5 * 512 = 256. The canvas sizes must
    // not be 0.
    const float x = orthoCenter_.x + (orthoSize_.x * 0.5f / zoom_) * ((point.x / w - 0.5f) * 2.0f);
    const float y =
        orthoCenter_.y + (orthoSize_.y * 0.5f / zoom_) * ((1.0f - point.y / h - 0.5f) * 2.0f);
    return {x, y, 0.0f};
}

void Camera::rotate(float dYaw, float dPitch) {
    yaw_ += dYaw;
    // Pitch is subtracted, so a positive dPitch tilts the view down.
    pitch_ = std::clamp(pitch_ - dPitch, kMinPitch, kMaxPitch);
    // One turn is taken off or added per call, enough for steps of up to 360 degrees: 350 + 20
    // becomes 10.
    if (yaw_ > 360.0f) yaw_ -= 360.0f;
    if (yaw_ < 0.0f) yaw_ += 360.0f;
}

void Camera::move(float forwardAmount, float rightAmount, float upAmount, float dt) {
    const glm::vec3 fwd = forward();
    // This is forward crossed with the Y axis, so sideways movement stays level at any pitch.
    const glm::vec3 right = glm::normalize(glm::vec3(-fwd.z, 0.0f, fwd.x));
    position_ += (fwd * forwardAmount + right * rightAmount +
                  glm::vec3(0.0f, 1.0f, 0.0f) * upAmount) *
                 moveSpeed_ * dt;
}

void Camera::orthoPan(float dx, float dy) {
    // The centre moves against the drag in x and with it in y, because screen y runs down. At zoom
    // 2 a dx of 10 shifts it by -5.
    orthoCenter_.x -= dx / zoom_;
    orthoCenter_.y += dy / zoom_;
}

// Steps multiply the current zoom, so opposite steps do not cancel exactly: 1.0 goes to 1.1, then
// to 0.99.
void Camera::zoomBy(float steps) { setZoom(zoom_ * (1.0f + 0.1f * steps)); }

void Camera::setPitch(float degrees) { pitch_ = std::clamp(degrees, kMinPitch, kMaxPitch); }

void Camera::setSpeed(float blocksPerSecond) {
    moveSpeed_ = std::clamp(blocksPerSecond, 1.0f, 5000.0f);
}

// The lower bound also keeps the divisions by zoom_ away from zero.
void Camera::setZoom(float factor) { zoom_ = std::clamp(factor, 0.1f, 10.0f); }

// Values are stored unchecked; projectionMatrix divides by the aspect and by far minus near, so
// neither may be 0.
void Camera::setPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane) {
    fov_ = fovDegrees;
    aspect_ = aspect;
    near_ = nearPlane;
    far_ = farPlane;
}

}  // namespace orvane
