// Rounding shared by the block-mesh programs: halves away from zero, as on
// the CPU (round() leaves the direction of halves to the implementation).
int lround_glsl(float v) { return v >= 0.0 ? int(floor(v + 0.5)) : -int(floor(-v + 0.5)); }

int signExtendInt16(uint v) { return int(v << 16) >> 16; }
