#version 430 core
// Box downscale along y by the factor u_scale (2.0 = half size): each output
// texel is the mean of the input texels its footprint covers.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, r32f) uniform readonly image2D inputTex;
layout(binding = 1, r32f) uniform writeonly image2D outputTex;

uniform float u_scale;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(outputTex)))) return;
    ivec2 inSize = imageSize(inputTex);
    float inPos = (float(p.y) + 0.5) * u_scale - 0.5;
    float halfWidth = u_scale * 0.5;
    int first = int(ceil(inPos - halfWidth));
    int last = int(ceil(inPos + halfWidth)) - 1;
    float sum = 0.0;
    int count = 0;
    if (p.x < inSize.x) {
        for (int i = max(first, 0); i <= min(last, inSize.y - 1); ++i) {
            ivec2 q = p;
            q.y = i;
            sum += imageLoad(inputTex, q).r;
            ++count;
        }
    }
    float result = count > 0 ? sum / float(count) : 0.0;
    imageStore(outputTex, p, vec4(result, 0.0, 0.0, 0.0));
}
