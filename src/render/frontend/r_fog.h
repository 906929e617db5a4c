#pragma once
// Fog: each local client's fog records and their transitions, blended once a frame into the
// frame's fog record, and the view's fog constants built from that record.

#include <cstdint>

constexpr int GFX_FOG_CLIENTS = 4;
constexpr int GFX_FOG_RECORDS = 7;
// The records a client's transition uses.
constexpr int GFX_FOG_CURRENT = 2;
constexpr int GFX_FOG_TRANSITION_START = 3;
constexpr int GFX_FOG_TRANSITION_TARGET = 4;  // its two times bound the transition
constexpr int GFX_FOG_HEAT_VISION = 5;        // its two times bound the heat-vision fade
constexpr int GFX_FOG_FINAL = 6;

// Angles in degrees, the two HDR intensities in exposure stops; colours are packed with blue in
// the lowest byte, then green, red and alpha.
struct GfxFog {
  float startdist;
  float maxopacity;
  uint8_t sunfogenabled;
  float sunbeginfadeangle;
  float sunendfadeangle;
  float normalfogscale;
  float sunDir[3];
  float HDRColorIntensity;
  float HDRSunColorIntensity;
  float skyFogIntensity;
  float skyFogMinAngle;
  float skyFogMaxAngle;
  float heightFogBaseHeight;
  uint8_t atmosFogEnabled;  // the atmospheric model, else the classic one
  float atmosFogHazeStrength;
  float atmosFogHazeSpread;
  float atmosFogInScatterStrength;
  float atmosFogExtinctionStrength;
  float atmosFogStartDistance;
  float atmosFogDistanceScale;
  float atmosFogSkyDistance;
  float atmosFogSkyFalloffStartAngle;
  float atmosFogSkyFalloffAngleRange;
  float atmosFogSunDirection[3];
  float atmosFogHeightFogBaseHeight;
  int32_t startTime, endTime;  // ms of scene time
  uint32_t color;
  float density;
  uint32_t sunFogColor;
  float heightFogDensity;
  float atmosDensity;
  float atmosHeightFogDensity;
  uint32_t atmosColor[2];
};

// Every record of every client back to its start-up state (zeros, normal fog scale 1).
void R_InitFogRecords();
// A client's record (GFX_FOG_CURRENT .. GFX_FOG_FINAL, or 0 and 1); null for a bad client or index.
GfxFog* R_GetClientFogRecord(int localClientNum, int index);
// The frame's fog record, which the view set-up reads.
const GfxFog* R_GetFrameFog();

GfxFog R_BlendFog(const GfxFog& a, const GfxFog& b, float t);
// Once a frame for the client: its transition and heat-vision fade into the frame's record.
void R_UpdateFogTransition(int localClientNum, bool heatVision, bool reverse);

// The view's fog constants, four floats each.
struct GfxViewFogConstants {
  float start[4];
  // The atmospheric model's six vectors and the one after them.
  float atmos[7][4];
  // The classic model's.
  float color[4], colorRaw[4];
  float sunFog[4];
  float sunColor[4], sunColorRaw[4];
  float sunDir[4];
  float viewAxis[4];
  float startBlended[4];
  float skyFog[4];
  float heightFog[4];
};
struct GfxViewFogInput {
  const GfxFog* fog;
  uint8_t noDynamicLights;
  float volumeScale;       // of the view's world volume
  float origin[3];
  float viewMatrixRow2[3];  // the third row of the view matrix
};
// Writes what the model in use writes; the rest of out is left alone.
void R_SetupViewFog(const GfxViewFogInput* in, GfxViewFogConstants* out);

struct GfxViewFog;
// The post-opaque pass's fog from the view's classic fog constants and the view matrix's first
// three rows; a view without fog, or under the atmospheric model, gets none.
void R_SetupViewPostFog(const GfxViewFogConstants* fog, bool classic, const float viewMatrix[4][4], GfxViewFog* out);

// The film values f0..f3 with their switches and tints, as the post code reads them.
struct GfxFilm {
  uint8_t enabled;
  uint8_t invert;
  uint8_t threeTint;
  float values[4];
  float darkTint[3], midTint[3], lightTint[3];
};
void R_ComputeFilmConstants(const GfxFilm* film, float* lift, float* gain, float* gamma, float* bias);

// The view's temporal alternation: (frame, frame & 1, frame & 1 or 0, 1 unless the anti-aliasing
// mode is 3 or 5). The third value is 0 on a slow frame (under 31 frames a second or a frame-time
// measure of 4 or more) and for 3 s after the last one.
void R_TemporalAlternation(uint32_t frameNumber, float framesPerSecond, int frameTimeMeasure, uint64_t nowUs,
                           int aaMode, float* out);
void R_ResetTemporalAlternation();
