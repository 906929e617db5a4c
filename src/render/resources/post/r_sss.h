#pragma once
// Screen-space subsurface scattering: a separable blur of the lit scene, horizontal then
// vertical, whose kernel is importance-sampled on the processor from a two-lobe Gaussian
// diffusion profile.

#include <cstdint>

struct GfxViewInfo;

constexpr uint32_t R_DVAR_HASH_SSS_ON = 0xB773FEDC;
constexpr uint32_t R_DVAR_HASH_SSS_QUALITY = 0x18CB26D8;
constexpr uint32_t R_DVAR_HASH_SSS_WIDTH = 0xAC58918E;
constexpr uint32_t R_DVAR_HASH_SSS_LOBE_B = 0x91E1BA02;
constexpr uint32_t R_DVAR_HASH_SSS_LOBE_A = 0x9E1AE04A;
constexpr uint32_t R_DVAR_HASH_SSS_MIX = 0xF171F8E4;
constexpr uint32_t R_DVAR_HASH_SSS_STRENGTH = 0x18E40E51;
constexpr uint32_t R_DVAR_HASH_SSS_DEBUG = 0x1E1DF8BF;

constexpr int R_SSS_KERNEL_SAMPLES = 27;  // Low 5 from 0, Med 9 from 5, High 13 from 14
constexpr int R_SSS_TABLE_POINTS = 1024;

// The kernel's samples: (red, green, blue weight, offset in -1 .. 1).
struct GfxSSSKernel {
  float samples[R_SSS_KERNEL_SAMPLES][4];
};

// The profile's three lobes and mix, and the kernel of one quality built from them.
struct GfxSSSProfile {
  float a[3];  // first lobe sigma
  float b[3];  // second lobe sigma
  float mix;
};

void R_RegisterSSSSettings();
void R_BuildSSSKernels();
const GfxSSSKernel* R_GetSSSKernels();
// The n samples of a kernel from the profile into out[n][4]: the offsets by importance along the
// dominant channel, the weights over each sample's interval, then the centre sample moved first.
void R_BuildSSSKernel(const GfxSSSProfile* profile, int n, float (*out)[4]);
void R_BuildSSSKernelOffsets(const GfxSSSProfile* profile, int n, float (*out)[4]);
void R_BuildSSSKernelWeights(const GfxSSSProfile* profile, int n, float (*out)[4]);
void R_SSSCentreFirst(int n, float (*out)[4]);
// P(x) of each channel.
void R_SSSProfile(const GfxSSSProfile* profile, float x, float* rgb);
// The first and count of a quality's samples in the table.
void R_SSSKernelRange(int quality, int* first, int* count);
bool R_IsSSSEnabled();
// Stands for the back end's enable and mode settings until they are registered (off at start).
void R_SetSSSEnabledSettings(bool enabled);
bool R_SSSDebugView();
void R_SubsurfaceScattering(GfxViewInfo* view);
