// Simplex gradient noise in three dimensions, about -1..1. Cell coordinates are truncated toward
// zero, which makes the pattern mirror across the axes near the origin; projects depend on it.
#pragma once

float Noise3(float x, float y, float z);
// The same noise computed step by step as the algorithm is written: the reference that Noise3
// must match bit for bit.
float Noise3Reference(float x, float y, float z);
inline float Noise2(float x, float y) { return Noise3(x, y, 0.0f); }
