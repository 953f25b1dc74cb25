#version 430 core
// Uniform cubic B-spline upscale along y by the factor u_scale (2.0 = double
// size). The spline approximates: it never overshoots the samples.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D inputTex;
layout(binding = 1, r32f) uniform writeonly image2D outputTex;

uniform float u_scale;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputTex)))) return;
    ivec2 inSize = imageSize(inputTex);
    int lastIndex = inSize.y - 1;
    float inPos = clamp((float(p.y) + 0.5) / u_scale - 0.5, 0.0, float(lastIndex));
    int x1 = int(floor(inPos));
    float t = inPos - float(x1);
    int x0 = max(x1 - 1, 0);
    int x2 = min(x1 + 1, lastIndex);
    int x3 = min(x1 + 2, lastIndex);
    float t2 = t * t;
    float t3 = t2 * t;
    float w0 = (-t3 + 3.0 * t2 - 3.0 * t + 1.0) / 6.0;
    float w1 = (3.0 * t3 - 6.0 * t2 + 4.0) / 6.0;
    float w2 = (-3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0) / 6.0;
    float w3 = t3 / 6.0;
    ivec2 q = p;
    q.x = min(p.x, inSize.x - 1);
    q.y = x0; float a = imageLoad(inputTex, q).r;
    q.y = x1; float b = imageLoad(inputTex, q).r;
    q.y = x2; float c = imageLoad(inputTex, q).r;
    q.y = x3; float d = imageLoad(inputTex, q).r;
    imageStore(outputTex, p, vec4(w0 * a + w1 * b + w2 * c + w3 * d, 0.0, 0.0, 0.0));
}
