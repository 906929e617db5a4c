#pragma once
// Water textures of materials: a frequency-domain wave description synthesised with an inverse
// FFT into an 8-bit height texture, uploaded when the material is bound at a new water time.

#include <cstdint>

struct MaterialGridDef;

constexpr int R_WATER_MAX_SAMPLES = 4096;  // 64 x 64
constexpr int R_WATER_MIN_SIZE = 4;
constexpr int R_WATER_MAX_SIZE = 64;
constexpr int R_WATER_SINE_COUNT = 1024;
constexpr int R_FFT_MAX_SIZE = 256;
constexpr uint32_t R_DVAR_HASH_WATER_REDUCTION = 0x723BC97A;

void R_InitWaterTables();
void R_InitFftTables(uint32_t* bitReverse, float (*twiddle)[2]);
const float* R_GetWaterSineTable();
// In place, unnormalised inverse transform of 2^log2Size complex values, 4 <= 2^log2Size <= 256.
void R_Fft1D(float* re, float* im, int log2Size, const uint32_t* bitReverse, const float (*twiddle)[2]);
// The rows, then the columns, of the record's M x M grid.
void R_Fft2D(float* re, float* im, const MaterialGridDef* water);
// In place; size a multiple of 4.
void R_TransposeSquare(float* matrix, int size);
// The record's M x N texels for its stored time, into out (M x N bytes): the synthesis and the
// packing without the upload.
void R_SynthesizeWaterTexels(const MaterialGridDef* water, uint8_t* out);
// (water record) rebuilds and uploads the record's water texture for the time stored in it.
void R_UpdateWaterTexture(MaterialGridDef* water);
// At load: the grid halved while the reduction setting is 1. A grid that is not square, not a
// power of two or not 4 to 64 samples a side is a drop error naming the material.
void R_ReduceWaterQuality(MaterialGridDef* water, const char* materialName);
