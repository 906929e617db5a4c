#pragma once
// Light sets: named bundles of the renderer's lighting settings read from the map's light-set
// tables, and the blend that moves the values the renderer receives towards the active set over
// per-field times.

#include <cstdint>

struct StringTable;

constexpr int CG_MAX_LIGHT_SETS = 128;
constexpr uint16_t CG_LIGHT_SET_NONE = 128;
constexpr int CG_LIGHT_SET_NAME_SIZE = 64;
constexpr const char* CG_LIGHT_SET_TABLE_FORMAT = "maps/createart/%s_lightsets_hdr.csv";

// The fields in table-column order: S a value switched at once (bool or int), F a float blended
// over its own time. Each names its column, the renderer setting it defaults to (its name and
// hash; 0: none) and that setting's registered default.
#define CG_LIGHT_SET_FIELDS(SB, SI, F)                                              \
  SB(sunenable, lsSunenable, 0x27144D2B, 1)                                         \
  F(sunshadowscale, lsSunshadowscale, 0x4B5B6464, 1.0f)                             \
  SI(spotlimit, lsSpotlimit, 0x56BCAF17, 4)                                         \
  SB(qualityspotshadow, lsQualityspotshadow, 0xFBBDC489, 1)                         \
  SI(usedsuncascadecount, lsUsedsuncascadecount, 0xCD3D077C, 2)                     \
  F(sunsamplesizenear, lsSunsamplesizenear, 0x3F94C2B1, 0.25f)                      \
  F(sunfilterradius, lsSunfilterradius, 0x96805472, 4.0f)                           \
  F(spotfilterradius, lsSpotfilterradius, 0xA655B2BA, 4.0f)                         \
  F(specularcolorscale, lsSpecularcolorscale, 0xF00EBF7C, 1.0f)                     \
  F(diffusecolorscale, lsDiffusecolorscale, 0x285B76ED, 1.0f)                       \
  SB(veil, lsVeil, 0x15CE2988, 0)                                                   \
  F(veilstrength, lsVeilstrength, 0x5CF42335, 0.087f)                               \
  F(veilbackgroundstrength, lsVeilbackgroundstrength, 0x8D8B11D3, 0.913f)           \
  SI(tonemap, lsTonemap, 0x17CAE392, 3)                                             \
  SB(tonemapauto, lsTonemapauto, 0x04A20065, 1)                                     \
  SB(tonemapblend, lsTonemapblend, 0xDDAD0983, 1)                                   \
  SB(tonemaplockautoexposureadjust, lsTonemaplockautoexposureadjust, 0x41ACA818, 1) \
  F(tonemapautoexposureadjust, lsTonemapautoexposureadjust, 0x329E738B, 0.0f)       \
  F(tonemapexposure, lsTonemapexposure, 0xA764D6B1, 10.0f)                          \
  F(tonemapexposureadjust, lsTonemapexposureadjust, 0x0B7C41FC, 0.0f)               \
  F(tonemapmaxexposure, lsTonemapmaxexposure, 0xC7BB2C0D, -10.0f)                   \
  F(tonemapadaptspeed, lsTonemapadaptspeed, 0xE5F0390D, 0.02f)                      \
  F(tonemapdarkev, lsTonemapdarkev, 0xBD320E15, 2.84f)                              \
  F(tonemapmidev, lsTonemapmidev, 0x1D536CC1, 7.823f)                               \
  F(tonemaplightev, lsTonemaplightev, 0x880103DF, 12.81f)                           \
  F(tonemapdarkexposureadjust, lsTonemapdarkexposureadjust, 0xB0417920, -3.17f)     \
  F(tonemapmidexposureadjust, lsTonemapmidexposureadjust, 0xF3E72334, -0.0651f)     \
  F(tonemaplightexposureadjust, lsTonemaplightexposureadjust, 0xC7885FBA, 1.47f)    \
  F(tonemapminexposureadjust, lsTonemapminexposureadjust, 0x9089753E, -3.17f)       \
  F(tonemapmaxexposureadjust, lsTonemapmaxexposureadjust, 0xB740DB60, 2.3f)         \
  F(tonemapwhite, lsTonemapwhite, 0x7A92F215, 512.0f)                               \
  F(tonemapshoulder, lsTonemapshoulder, 0xB6675DD4, 0.95f)                          \
  F(tonemapcrossover, lsTonemapcrossover, 0xFDB5511A, 2.0f)                         \
  F(tonemaptoe, lsTonemaptoe, 0xD1C22694, 0.2f)                                     \
  F(tonemapblack, lsTonemapblack, 0xC4A5221D, 0.0f)                                 \
  F(aodiminish, lsAodiminish, 0xBDA0CDD5, 1.0f)                                     \
  SI(ssaomode, lsSsaomode, 0x100AC508, 3)                                           \
  F(ssaostrength, lsSsaostrength, 0x88BF9EB5, 3.0f)                                 \
  F(ssaopower, lsSsaopower, 0x6D6C50E7, 1.0f)                                       \
  F(ssaominstrengthdepth, lsSsaominstrengthdepth, 0x9C07468A, 0.0f)                 \
  F(ssaomaxstrengthdepth, lsSsaomaxstrengthdepth, 0x97EAADB4, 30.0f)                \
  F(ssaoblurradius, none, 0, 0.0f)                                                  \
  F(ssaowidth, lsSsaowidth, 0xCF206A96, 36.0f)                                      \
  F(ssaogapfalloff, lsSsaogapfalloff, 0xA93416C6, 0.25f)                            \
  F(ssaogradientfalloff, lsSsaogradientfalloff, 0xB36FCF56, 0.05f)                  \
  F(ssaofadedepth, lsSsaofadedepth, 0x54580A2B, 2500.0f)                            \
  F(ssaorejectdepth, lsSsaorejectdepth, 0xC5051EB2, 2500.0f)                        \
  F(hemiaostrength, lsHemiaostrength, 0xC9C362CC, 0.5f)                             \
  F(hemiaopower, lsHemiaopower, 0xF241ECF6, 1.0f)                                   \
  F(hemiaorejectionfalloff, lsHemiaorejectionfalloff, 0x47ADF8F6, 0.5f)             \
  SB(mdao, lsMdao, 0x1FA771C1, 0)                                                   \
  F(mdaooccluderculldistance, lsMdaooccluderculldistance, 0x26BAE691, 1000.0f)      \
  F(mdaooccluderfadeoutstartdistance, lsMdaooccluderfadeoutstartdistance, 0xD18BE96F, 900.0f)\
  F(mdaocapsulestrength, lsMdaocapsulestrength, 0xCECCFC09, 1.0f)                   \
  F(mdaovolumestrength, lsMdaovolumestrength, 0x05979D0C, 1.0f)                     \
  F(tessellationfactor, lsTessellationfactor, 0x738766BA, 60.0f)                    \
  F(tessellationcutoffdistance, lsTessellationcutoffdistance, 0xF791FF99, 960.0f)   \
  F(tessellationcutofffalloff, lsTessellationcutofffalloff, 0xFE9D7472, 320.0f)

// A blended field's time: 0 reaches the value at once, negative keeps the field from moving;
// in the blend's current record it is the absolute end time of the field's transition.
struct LightSet {
  char name[CG_LIGHT_SET_NAME_SIZE];
#define CG_LS_SB(n, s, h, d) bool n;
#define CG_LS_SI(n, s, h, d) int32_t n;
#define CG_LS_F(n, s, h, d) \
  float n;               \
  int32_t n##_time;
  CG_LIGHT_SET_FIELDS(CG_LS_SB, CG_LS_SI, CG_LS_F)
#undef CG_LS_SB
#undef CG_LS_SI
#undef CG_LS_F
};

constexpr int CG_LIGHT_SET_VALUE_FIELDS = 58;
constexpr int CG_LIGHT_SET_BLENDED_FIELDS = 47;
// "name", the value columns and the time columns.
constexpr int CG_LIGHT_SET_COLUMNS = 1 + CG_LIGHT_SET_VALUE_FIELDS + CG_LIGHT_SET_BLENDED_FIELDS;

struct CgLightSetTable {
  LightSet sets[CG_MAX_LIGHT_SETS];
  uint32_t count;
  uint32_t commonCount;
};

const CgLightSetTable* CG_GetLightSetTable();
// The first light set of that name (exact), or CG_LIGHT_SET_NONE.
uint16_t CG_FindLightSet(const char* name);

void CG_InitLightSetFromSettings(LightSet* set);
void CG_LoadLightSets(const char* mapName);
void CG_ParseLightSetTable(const StringTable* table, int room, LightSet* sets, uint32_t* count);

// The blend.
struct LightSetBlendState {
  const LightSet* slots[2];  // 0 the map's or the art volume's, 1 the forced one
  LightSet current;
  int32_t lastTime;
  int32_t activeSlot;
  // The last transition as a whole, for what follows the light set but not field by field (its
  // fog): the set it left (none at the first), the set it goes to, its start and its latest
  // field end.
  const LightSet* fadeFrom;
  const LightSet* fadeTo;
  int32_t fadeStart;
  int32_t fadeEnd;
};

LightSetBlendState* CG_GetLightSetBlendState();
void CG_ResetLightSetBlend();
void CG_StartLightSetTransition(int localClientNum, int selectSlot, int storeSlot, const LightSet* set,
                                int durationMs);
void CG_SetLightSet(int localClientNum, const LightSet* set);
void CG_ReleaseForcedLightSet(int localClientNum, int durationMs);
void CG_ForceLightSet(int localClientNum, const char* name, int durationMs);
void CG_UpdateLightSetBlend(int localClientNum, LightSetBlendState* state, int32_t time);
void CG_LightSetFromSettings(LightSet* current);

// The light-set values the view hands the renderer with its scene.
struct CgSceneLightSet {
  bool sunEnable;
  float sunShadowScale;
  int32_t spotLimit;
  bool qualitySpotShadow;
  int32_t usedSunCascadeCount;
  float sunSampleSizeNear, sunFilterRadius, spotFilterRadius;
  float specularColorScale, diffuseColorScale;
  bool veil;
  float veilStrength, veilBackgroundStrength;
  int32_t toneMap;
  bool toneMapAuto, toneMapBlend, toneMapLockAutoExposureAdjust;
  float toneMapAutoExposureAdjust, toneMapExposure, toneMapExposureAdjust, toneMapMaxExposure;
  float toneMapAdaptSpeed, toneMapDarkEv, toneMapMidEv, toneMapLightEv;
  float toneMapDarkExposureAdjust, toneMapMidExposureAdjust, toneMapLightExposureAdjust;
  float toneMapMinExposureAdjust, toneMapMaxExposureAdjust;
  float toneMapWhite, toneMapShoulder, toneMapCrossover, toneMapToe, toneMapBlack;
  float aoDiminish;
  int32_t ssaoMode;
  float ssaoStrength, ssaoPower, ssaoMinStrengthDepth, ssaoInverseDepthRange, ssaoWidth;
  float ssaoGapFalloff, ssaoGradientFalloff, ssaoFadeDepth, ssaoRejectDepth;
  float hemiAoStrength, hemiAoPower, hemiAoRejectionFalloff;
  int32_t mdao;
  float mdaoOccluderCullDistance, mdaoOccluderFadeOutStartDistance, mdaoCapsuleStrength, mdaoVolumeStrength;
  float tessellationFactor, tessellationCutoffDistance, tessellationCutoffFalloff;
};
void CG_ApplyLightSetToScene(int localClientNum, CgSceneLightSet* scene, const LightSetBlendState* state);
