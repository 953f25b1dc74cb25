/*
 * Culls boxes against six planes taken from a view-projection matrix.
 */
#include "render/frustum.h"

namespace orvane {

void extractFrustumPlanes(const glm::mat4& m, FrustumPlanes& planes) {
    // Row r of a column-major matrix is (m[0][r], m[1][r], m[2][r], m[3][r]).
    auto row = [&m](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    const glm::vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Clip space keeps -w <= x <= w, so w + x >= 0 gives the left plane and w - x >= 0 the right.
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        const float len = glm::length(glm::vec3(p));
        if (len > 0.0f) p /= len;
    }
}

bool aabbInFrustum(const FrustumPlanes& planes, const glm::vec3& boxMin, const glm::vec3& boxMax) {
    for (const glm::vec4& p : planes) {
        // Picks the corner farthest along the normal: with p.x = -1 that is boxMin.x. If even this
        // corner is outside, the whole box is.
        const float x = p.x >= 0.0f ? boxMax.x : boxMin.x;
        const float y = p.y >= 0.0f ? boxMax.y : boxMin.y;
        const float z = p.z >= 0.0f ? boxMax.z : boxMin.z;
        if (p.x * x + p.y * y + p.z * z + p.w < 0.0f) return false;
    }
    return true;
}

}  // namespace orvane
