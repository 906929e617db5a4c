#pragma once
// A map's effect scripts read as text: the effect-name file ("level._effect[ id ] = loadfx(
// path );" lines) and the placement tool's entity file, whose blocks become the exploder,
// ambient sound and dynamic-ambience tables.

#include <cstdint>

struct SndAliasList;

constexpr uint32_t CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE = 0xFC123675u;
constexpr uint32_t CG_LEVEL_FX_IDS_SIZE = 0x18000;
constexpr const char* CG_LEVEL_FX_IDS_FORMAT = "maps/mp/%s_fx.gsc";
constexpr const char* CG_LEVEL_FX_ENTS_FORMAT = "maps/createfx/%s_fx.gsc";
constexpr int CG_MAX_LEVEL_EFFECT_NAMES = 256;
constexpr int CG_LEVEL_EFFECT_NAME_SIZE = 64;
constexpr int CG_MAX_REACTIVE_ENTS = 16;
constexpr int CG_MAX_DYNAMIC_AMBIENCE = 128;
// The longest delay a script gives an effect or sound, either way (ms: a day).
constexpr int32_t CG_LEVEL_FX_MAX_DELAY_MS = 86400000;
constexpr int CG_MAX_TRIGGERED_REACTIVE_ENTS = 3;
constexpr int CG_REACTIVE_ENT_ENTITY = 3072;
constexpr int CG_REACTIVE_RETRIGGER_MS = 3000;
constexpr int CG_EXPLODER_MAX_ID = 255;

struct CgLevelEffectName {
  char name[CG_LEVEL_EFFECT_NAME_SIZE];
  char path[CG_LEVEL_EFFECT_NAME_SIZE];
};

struct CgReactiveEnt {
  float origin[3];
  float angles[3];
  SndAliasList* sound;
  float radius;
  uint32_t nextTime;  // 0 ready
};

struct CgDynamicAmbience {
  uint32_t name;  // script string holding a reference
  float origin[3];
  float distance;
};

void CG_RegisterLevelEffectDvars();
void CG_LoadLevelEffectScripts(int localClient);
void CG_ShutdownLevelEffects(int localClient);

// Each returns where it stopped: the text's end, or the syntax error that ended the parse.
const char* CG_ParseLevelEffectIds(const char* text, CgLevelEffectName* table, int* count);
const char* CG_ParseLevelEffectEnts(int localClient, const char* text, const CgLevelEffectName* table, int count);
void CG_AddLevelEffectName(const char* name, const char* path, CgLevelEffectName* table, int* count);

// The blocks after their start lines; each returns the position after the block or nullptr on
// a syntax error.
const char* CG_FxParseOneshotEffect(int localClient, const char* text, const CgLevelEffectName* table, int count);
const char* CG_FxParseExploder(int localClient, const char* text, const CgLevelEffectName* table, int count);
const char* CG_FxParseLoopSound(int localClient, const char* text);
const char* CG_FxParseReactiveEnt(int localClient, const char* text);
const char* CG_FxParseIntervalSound(int localClient, const char* text);
const char* CG_FxParseDynamicAmbience(int localClient, const char* text);

// Text helpers: nullptr in, nullptr out, so a failed step ends the parse.
const char* CG_FxSkipWhitespace(const char* text);
const char* CG_FxSkipLine(const char* text);
const char* CG_FxExpect(const char* text, const char* token);
const char* CG_FxExpectLine(const char* text, const char* token);
const char* CG_FxReadString(const char* text, char* out, int capacity);
const char* CG_FxReadFloat(const char* text, float* out);
const char* CG_FxReadInt(const char* text, int* out);
const char* CG_FxReadVec3(const char* text, float* out);
const char* CG_FxReadOriginAngles(const char* text, float* origin, float* angles);
const char* CG_FxReadPlatform(const char* text, bool* applies);

void CG_StopExploder(int localClient, int exploder, bool kill);
void CG_TriggerReactiveEnts(int localClient, const float* origin, float radius);
// The triggered list (3 nearest to the viewer) and its sounds.
void CG_AddTriggeredReactiveEnt(int index, float distanceSq);
void CG_PlayTriggeredReactiveEnts(int localClient, uint32_t now);
// n is the sound's entity number - 2048; false (zero origin, identity axis) for no emitter.
bool CG_GetAmbientSoundEntityPosition(int n, float* origin, float (*axis)[3]);
void CG_UpdatePendingEffectSounds();

int CG_GetReactiveEntCount();
CgReactiveEnt* CG_GetReactiveEnt(int index);
int CG_GetDynamicAmbienceCount();
const CgDynamicAmbience* CG_GetDynamicAmbience(int index);
