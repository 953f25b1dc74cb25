#pragma once
// The view camera: a perspective fly camera for the 3-D preview (mode 1) and
// an orthographic top-down camera for the 2-D editor canvases (mode 0).
// A plain value class: no GL work, no allocation, every query recomputed
// from the fields. Angles are in degrees, lengths in blocks; matrices are
// column-major glm matrices ([c][r]), uploaded to GL without transposition.
#include <glm/glm.hpp>

namespace orvane {

// Column-major product a × b: column j of the result is the sum over k of
// column k of a times element [j][k] of b.
glm::mat4 mat4Multiply(const glm::mat4& a, const glm::mat4& b);

class Camera {
public:
    static constexpr int kOrthographic = 0;
    static constexpr int kPerspective = 1;

    Camera() = default;

    // Queries.
    glm::vec3 forward() const;
    // Perspective: the stored eye; orthographic: (centre x, centre y, 100).
    glm::vec3 position() const;
    glm::mat4 projectionMatrix() const;
    glm::mat4 viewMatrix() const;
    glm::mat4 viewProjectionMatrix() const;
    // Plane point (x, y, 0) under a canvas pixel (top-left origin, y down).
    glm::vec3 screenToWorld(const glm::vec2& point, int canvasWidth, int canvasHeight) const;

    // Commands.
    void rotate(float dYaw, float dPitch);
    void move(float forwardAmount, float rightAmount, float upAmount, float dt);
    void orthoPan(float dx, float dy);
    void zoomBy(float steps);
    void setMode(int mode) { mode_ = mode; }
    void setPosition(float x, float y, float z) { position_ = {x, y, z}; }
    void setPosition(const glm::vec3& p) { position_ = p; }
    void setYaw(float degrees) { yaw_ = degrees; }
    void setPitch(float degrees);
    void setSpeed(float blocksPerSecond);
    void setOrthoCenter(float x, float y) { orthoCenter_ = {x, y}; }
    void setOrthoSize(float width, float height) { orthoSize_ = {width, height}; }
    void setZoom(float factor);
    void setPerspective(float fovDegrees, float aspect, float nearPlane, float farPlane);

    // Stored fields.
    int mode() const { return mode_; }
    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    // The stored eye position, whatever the mode.
    const glm::vec3& storedPosition() const { return position_; }
    float speed() const { return moveSpeed_; }
    const glm::vec2& orthoCenter() const { return orthoCenter_; }
    float zoom() const { return zoom_; }
    const glm::vec2& orthoSize() const { return orthoSize_; }
    float fov() const { return fov_; }
    float aspect() const { return aspect_; }
    float nearPlane() const { return near_; }
    float farPlane() const { return far_; }

private:
    int mode_ = kPerspective;
    float yaw_ = -90.0f;
    float pitch_ = 45.0f;
    glm::vec3 position_{0.0f, 0.5f, 2.0f};
    float moveSpeed_ = 100.0f;
    glm::vec2 orthoCenter_{0.0f, 0.0f};
    float zoom_ = 1.0f;
    glm::vec2 orthoSize_{1024.0f, 768.0f};
    float fov_ = 45.0f;
    float aspect_ = 4.0f / 3.0f;
    float near_ = 0.1f;
    float far_ = 10000.0f;
};

}  // namespace orvane
