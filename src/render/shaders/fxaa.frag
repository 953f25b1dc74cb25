#version 430 core
// FXAA 3.11 quality-style edge anti-aliasing: luma edge detection, a search
// along the edge of up to 16 one-texel steps, and sub-pixel blending.
in vec2 v_uv;

uniform sampler2D u_screenTex;
uniform vec2 u_rcpFrame;

out vec4 fragColor;

const float kEdgeThreshold = 0.0312;
const float kEdgeThresholdMin = 0.0156;
const float kSubpixQuality = 1.0;
const int kSearchSteps = 16;
const float kSearchAcceleration = 1.0;

float lumaOf(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float lumaAt(vec2 p) { return lumaOf(textureLod(u_screenTex, p, 0.0).rgb); }
// Texel offsets must be constant expressions, hence a macro.
#define lumaOff(p, o) lumaOf(textureLodOffset(u_screenTex, p, 0.0, o).rgb)

void main() {
    vec2 pos = v_uv;
    vec4 rgbaM = textureLod(u_screenTex, pos, 0.0);
    float lumaM = lumaOf(rgbaM.rgb);
    float lumaS = lumaOff(pos, ivec2(0, 1));
    float lumaE = lumaOff(pos, ivec2(1, 0));
    float lumaN = lumaOff(pos, ivec2(0, -1));
    float lumaW = lumaOff(pos, ivec2(-1, 0));

    float rangeMax = max(max(lumaN, lumaW), max(lumaE, max(lumaS, lumaM)));
    float rangeMin = min(min(lumaN, lumaW), min(lumaE, min(lumaS, lumaM)));
    float range = rangeMax - rangeMin;
    if (range < max(kEdgeThresholdMin, rangeMax * kEdgeThreshold)) {
        fragColor = rgbaM;
        return;
    }

    float lumaNW = lumaOff(pos, ivec2(-1, -1));
    float lumaSE = lumaOff(pos, ivec2(1, 1));
    float lumaNE = lumaOff(pos, ivec2(1, -1));
    float lumaSW = lumaOff(pos, ivec2(-1, 1));

    float lumaNS = lumaN + lumaS;
    float lumaWE = lumaW + lumaE;
    float subpixRcpRange = 1.0 / range;
    float subpixNSWE = lumaNS + lumaWE;
    float edgeHorz1 = -2.0 * lumaM + lumaNS;
    float edgeVert1 = -2.0 * lumaM + lumaWE;
    float lumaNESE = lumaNE + lumaSE;
    float lumaNWNE = lumaNW + lumaNE;
    float edgeHorz2 = -2.0 * lumaE + lumaNESE;
    float edgeVert2 = -2.0 * lumaN + lumaNWNE;
    float lumaNWSW = lumaNW + lumaSW;
    float lumaSWSE = lumaSW + lumaSE;
    float edgeHorz4 = abs(edgeHorz1) * 2.0 + abs(edgeHorz2);
    float edgeVert4 = abs(edgeVert1) * 2.0 + abs(edgeVert2);
    float edgeHorz3 = -2.0 * lumaW + lumaNWSW;
    float edgeVert3 = -2.0 * lumaS + lumaSWSE;
    float edgeHorz = abs(edgeHorz3) + edgeHorz4;
    float edgeVert = abs(edgeVert3) + edgeVert4;
    float subpixNWSWNESE = lumaNWSW + lumaNESE;

    bool horzSpan = edgeHorz >= edgeVert;
    float lengthSign = horzSpan ? u_rcpFrame.y : u_rcpFrame.x;
    float subpixA = subpixNSWE * 2.0 + subpixNWSWNESE;
    if (!horzSpan) {
        lumaN = lumaW;
        lumaS = lumaE;
    }
    float subpixB = subpixA * (1.0 / 12.0) - lumaM;
    float gradientN = lumaN - lumaM;
    float gradientS = lumaS - lumaM;
    float lumaNN = lumaN + lumaM;
    float lumaSS = lumaS + lumaM;
    bool pairN = abs(gradientN) >= abs(gradientS);
    float gradient = max(abs(gradientN), abs(gradientS));
    if (pairN) lengthSign = -lengthSign;
    float subpixC = clamp(abs(subpixB) * subpixRcpRange, 0.0, 1.0);

    vec2 posB = pos;
    vec2 offNP = horzSpan ? vec2(u_rcpFrame.x, 0.0) : vec2(0.0, u_rcpFrame.y);
    if (horzSpan)
        posB.y += lengthSign * 0.5;
    else
        posB.x += lengthSign * 0.5;

    vec2 posN = posB - offNP;
    vec2 posP = posB + offNP;
    float subpixD = -2.0 * subpixC + 3.0;
    float subpixE = subpixC * subpixC;
    if (!pairN) lumaNN = lumaSS;
    float gradientScaled = gradient * 0.25;
    float lumaMM = lumaM - lumaNN * 0.5;
    float subpixF = subpixD * subpixE;
    bool lumaMLTZero = lumaMM < 0.0;

    float lumaEndN = lumaAt(posN) - lumaNN * 0.5;
    float lumaEndP = lumaAt(posP) - lumaNN * 0.5;
    bool doneN = abs(lumaEndN) >= gradientScaled;
    bool doneP = abs(lumaEndP) >= gradientScaled;
    vec2 step = offNP * kSearchAcceleration;
    for (int i = 1; i < kSearchSteps && !(doneN && doneP); ++i) {
        if (!doneN) {
            posN -= step;
            lumaEndN = lumaAt(posN) - lumaNN * 0.5;
            doneN = abs(lumaEndN) >= gradientScaled;
        }
        if (!doneP) {
            posP += step;
            lumaEndP = lumaAt(posP) - lumaNN * 0.5;
            doneP = abs(lumaEndP) >= gradientScaled;
        }
    }

    float dstN = horzSpan ? pos.x - posN.x : pos.y - posN.y;
    float dstP = horzSpan ? posP.x - pos.x : posP.y - pos.y;
    bool goodSpanN = (lumaEndN < 0.0) != lumaMLTZero;
    bool goodSpanP = (lumaEndP < 0.0) != lumaMLTZero;
    float spanLengthRcp = 1.0 / (dstP + dstN);
    bool directionN = dstN < dstP;
    float dst = min(dstN, dstP);
    bool goodSpan = directionN ? goodSpanN : goodSpanP;
    float subpixG = subpixF * subpixF;
    float pixelOffset = dst * -spanLengthRcp + 0.5;
    float subpixH = subpixG * kSubpixQuality;
    float pixelOffsetGood = goodSpan ? pixelOffset : 0.0;
    float pixelOffsetSubpix = max(pixelOffsetGood, subpixH);
    if (horzSpan)
        pos.y += pixelOffsetSubpix * lengthSign;
    else
        pos.x += pixelOffsetSubpix * lengthSign;
    fragColor = vec4(textureLod(u_screenTex, pos, 0.0).rgb, rgbaM.a);
}
