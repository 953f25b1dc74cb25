#version 430 core
// One separable Gaussian pass (u_horizontal 1 = along x) of radius u_radius,
// sigma = radius / 3; samples are clamped to the image. Radius 0 copies.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D u_input;
layout(binding = 1, r32f) uniform writeonly image2D u_output;

uniform int u_radius;
uniform int u_horizontal;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(u_output)))) return;
    ivec2 lastTexel = imageSize(u_input) - 1;
    // Float division: an integer radius / 3 would drop sigma to 0 below 3.
    float sigma = max(float(u_radius) / 3.0, 0.001);
    float denom = 2.0 * sigma * sigma;
    ivec2 dir = u_horizontal == 1 ? ivec2(1, 0) : ivec2(0, 1);
    float sum = 0.0;
    float weightSum = 0.0;
    for (int i = -u_radius; i <= u_radius; ++i) {
        ivec2 q = clamp(p + dir * i, ivec2(0), lastTexel);
        float w = exp(-float(i * i) / denom);
        sum += w * imageLoad(u_input, q).r;
        weightSum += w;
    }
    imageStore(u_output, p, vec4(sum / weightSum, 0.0, 0.0, 0.0));
}
