#pragma once
// View-frustum planes and the conservative box test used to cull terrain
// chunks and block tiles.
#include <glm/glm.hpp>

#include <array>

namespace orvane {

// Planes (a, b, c, d) in the order left, right, bottom, top, near, far; a
// point p is inside a plane when a·p.x + b·p.y + c·p.z + d >= 0.
using FrustumPlanes = std::array<glm::vec4, 6>;

// Planes of a view-projection matrix that maps world points to clip space,
// each normalised so that (a, b, c) has length 1 (left as is when zero).
void extractFrustumPlanes(const glm::mat4& viewProjection, FrustumPlanes& planes);

// False when the box lies wholly outside one of the planes. Conservative:
// a box near a frustum corner may pass while outside.
bool aabbInFrustum(const FrustumPlanes& planes, const glm::vec3& boxMin, const glm::vec3& boxMax);

}  // namespace orvane
