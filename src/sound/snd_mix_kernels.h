/*
 * Declares the sample kernels with the block size, channel count and silence threshold they share.
 */
#pragma once
#include <cstdint>

// The mixer's inner loops over planar float lanes of one 480-frame block.
constexpr int SND_MIX_BLOCK_FRAMES = 480;
constexpr int SND_MIX_CHANNELS = 6;
// A linear gain of about -96 dB; a gain exactly at this value still counts as silent.
constexpr float SND_MIX_SILENT_GAIN = 1.52879e-5f;

void SND_MixRampLane(float oldGain, float newGain, const float* src, float* dst);
void SND_MixRampMono(int stride, int laneCount, const float* src, float* dst,
                     const float* oldGains, const float* newGains);
void SND_MixRampStereo(int stride, int laneCount, const float* src, float* dst,
                       const float* oldGains, const float* newGains);
void SND_Interleave(int channels, int frames, const float* planar, float* interleaved);
void SND_Crossfade(const float* a, const float* b, const float* w, float* dst, int count);
void SND_Int16ToFloat(int count, const int16_t* src, float* dst);
void SND_Int16StereoToFloat(int frames, const int16_t* src, float* left, float* right);
void SND_ScaleSamples(int count, float factor, float* buf);
// Unlike SND_ScaleSamples this rounds down, to a multiple of 32: a count of 40 leaves the last 8
// samples unscaled.
void SND_ScaleBlocks(int count, float factor, float* buf);
void SND_AddSamples(int count, const float* src, float* dst);
