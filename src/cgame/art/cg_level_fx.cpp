/*
 * Reads a map's two effect scripts as text, and runs the exploders, ambient sounds and reactive
 * sounds that come out of them. CG_LoadLevelEffectScripts first fills a table of effect names,
 * then walks the entity file block by block, looking effects up in that table. The parse is a
 * chain of small steps that take a text position and return the next one; a failed step gives
 * nullptr, which the later steps pass on. Reactive entities and dynamic ambience live in one
 * static record shared by the local clients, so most additions are made for client 0 only.
 * CG_ShutdownLevelEffects empties that record and has to run before another map is loaded.
 */
#include "cgame/art/cg_level_fx.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "cgame/art/cg_exploders.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/view/cg_view.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_alias.h"

namespace {

constexpr uint32_t CG_DVAR_MAPNAME = 0x86B15458u;
// Sound numbers (entity number - 2048) from 1280 up to but not including 1312, 32 in all, are
// asked of the sound system as n - 1280.
constexpr int CG_DYNAMIC_AMBIENCE_FIRST = 1280;
constexpr int CG_DYNAMIC_AMBIENCE_LAST = 1312;
// ScanLine's copy holds 511 characters and the terminator; what a longer line has beyond that is
// not scanned.
constexpr int CG_FX_LINE_COPY = 512;

// One candidate of the current trigger: its index in the reactive table and its squared distance
// to the viewer.
struct TriggeredReactiveEnt {
  int index;
  float distanceSq;
};

// Each array is filled from the front and its count says how many entries are live. The triggered
// list is only valid within one CG_TriggerReactiveEnts call, which restarts it.
struct LevelFxGlobals {
  int reactiveCount;
  CgReactiveEnt reactive[CG_MAX_REACTIVE_ENTS];
  int ambienceCount;
  CgDynamicAmbience ambience[CG_MAX_DYNAMIC_AMBIENCE];
  int triggeredCount;
  TriggeredReactiveEnt triggered[CG_MAX_TRIGGERED_REACTIVE_ENTS];
};

LevelFxGlobals s_levelFx;

// Case matters here, unlike in CG_FxExpect, so block starts and optional lines must match exactly.
// A null text is not accepted: callers test it first.
bool StartsWith(const char* text, const char* token) { return std::strncmp(text, token, std::strlen(token)) == 0; }

// A number is read from its own line: the scanner never walks the rest of a large file.
template <typename... T>
const char* ScanLine(const char* text, const char* format, int wanted, T*... out) {
  // The line is copied and terminated because sscanf wants a C string. Fewer values than wanted is
  // a syntax error; text after the last value, such as a closing bracket, is ignored. On success
  // the result is the start of the next line that isn't blank.
  if (!text) return nullptr;
  char line[CG_FX_LINE_COPY];
  size_t n = 0;
  while (text[n] && text[n] != '\n' && text[n] != '\r' && n + 1 < sizeof(line)) n++;
  std::memcpy(line, text, n);
  line[n] = '\0';
  if (std::sscanf(line, format, out...) != wanted) return nullptr;
  return CG_FxSkipLine(text);
}

const char* ExpectAfterWhitespace(const char* text, const char* token) {
  return CG_FxExpect(CG_FxSkipWhitespace(text), token);
}

// A placement comes in two forms: one set_origin_and_angles call holding all six numbers, or an
// origin line followed by an angles line, in that order. A missing angles line therefore fails the
// block.
const char* ReadPlacement(const char* text, float* origin, float* angles) {
  if (!text) return nullptr;
  if (StartsWith(text, "ent set_origin_and_angles( ")) {
    return CG_FxReadOriginAngles(CG_FxExpect(text, "ent set_origin_and_angles( "), origin, angles);
  }
  text = CG_FxReadVec3(CG_FxExpect(text, "ent.v[ \"origin\" ] = ("), origin);
  return CG_FxReadVec3(CG_FxExpect(text, "ent.v[ \"angles\" ] = ("), angles);
}

// An optional line: its value is read when the line starts with the token.
const char* OptionalFloat(const char* text, const char* token, float* out) {
  if (!text || !StartsWith(text, token)) return text;
  return CG_FxReadFloat(text + std::strlen(token), out);
}

// When the line is absent, both the position and out stay as they were, so the caller's default
// holds. When it is present but its string is malformed or too long, the result is nullptr.
const char* OptionalString(const char* text, const char* token, char* out, int capacity) {
  if (!text || !StartsWith(text, token)) return text;
  return CG_FxSkipLine(CG_FxReadString(text + std::strlen(token), out, capacity));
}

const char* ExpectString(const char* text, const char* token, char* out, int capacity) {
  return CG_FxSkipLine(CG_FxReadString(CG_FxExpect(text, token), out, capacity));
}

const char* ExpectFloat(const char* text, const char* token, float* out) {
  return CG_FxReadFloat(CG_FxExpect(text, token), out);
}

// Exact, case-sensitive match over the first count entries; nullptr when the id is not there.
const CgLevelEffectName* FindName(const CgLevelEffectName* table, int count, const char* id) {
  for (int i = 0; i < count; i++) {
    if (!std::strcmp(table[i].name, id)) return &table[i];
  }
  return nullptr;
}

const EffectDef* FindEffect(const CgLevelEffectName* table, int count, const char* id) {
  const CgLevelEffectName* e = FindName(table, count, id);
  return e ? FX_FindEffectDef(e->path) : nullptr;
}

// A script's delay in seconds as milliseconds, held to a day either way (NaN is 0): the map's
// script is outside input, and a delay is added to the game's 32-bit times.
int32_t DelayMs(float seconds) {
  // The limits are tested on the float, before the cast, because converting a float outside the
  // int32 range is undefined. The limit itself is exact as a float. For example 2.5 gives 2500,
  // and 100000 seconds (100000000 ms) gives 86400000.
  const float ms = seconds * 1000.0f;
  if (ms != ms) return 0;
  if (ms <= -static_cast<float>(CG_LEVEL_FX_MAX_DELAY_MS)) return -CG_LEVEL_FX_MAX_DELAY_MS;
  if (ms >= static_cast<float>(CG_LEVEL_FX_MAX_DELAY_MS)) return CG_LEVEL_FX_MAX_DELAY_MS;
  return static_cast<int32_t>(ms);
}

// Reports the effect as an event output and plays it, both with the same time and origin. The
// angles are turned into the axis that FX_PlayEffect takes.
void PlayOriented(int localClient, const EffectDef* def, int32_t time, const float* origin, const float* angles) {
  Mat33 axis;
  Math_AnglesToAxis(angles, axis);
  CgEventOutput out{};
  out.kind = CG_OUT_EFFECT;
  out.entityNum = -1;
  out.name = def->name;
  std::memcpy(out.origin, origin, sizeof(out.origin));
  out.aux = time;
  CG_ReportEventOutput(out);
  FX_PlayEffect(localClient, def, time, origin, axis);
}

// Cut to 63 characters and terminated.
void Cut(char (&out)[CG_LEVEL_EFFECT_NAME_SIZE], const char* in) {
  const size_t n = strnlen(in, CG_LEVEL_EFFECT_NAME_SIZE - 1);
  std::memcpy(out, in, n);
  out[n] = '\0';
}

void Copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

void ClearDynamicAmbience() {
  std::memset(s_levelFx.ambience, 0, sizeof(s_levelFx.ambience));
}

// Fills the name table from the map's id file. When the file is absent or can't be read, the table
// and count are left alone, so later lookups find nothing and the entity file can still be parsed.
void ReadEffectNames(const char* map, CgLevelEffectName* table, int* count) {
  char name[256];
  std::snprintf(name, sizeof(name), CG_LEVEL_FX_IDS_FORMAT, map);
  ScratchBuffer scratch{};
  Scratch_Begin(&scratch, CG_LEVEL_FX_IDS_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&scratch));
  if (DB_XAssetExists(ASSET_TYPE_RAWFILE, name) && DB_ReadRawFile(name, text, CG_LEVEL_FX_IDS_SIZE)) {
    // The last byte is given up for a terminator, so a file that fills the buffer still ends as a
    // string.
    text[CG_LEVEL_FX_IDS_SIZE - 1] = '\0';
    CG_ParseLevelEffectIds(text, table, count);
  }
  // Reached on the failed read too: each Scratch_Begin needs its Scratch_End.
  Scratch_End(&scratch);
}

// Inflates the entity file into a heap buffer of its own size and parses it. A file that is
// absent, the default asset, empty or too large to allocate leaves the map without these entities,
// and no error is raised.
void ReadEntities(int localClient, const char* map, const CgLevelEffectName* table, int count) {
  char name[256];
  std::snprintf(name, sizeof(name), CG_LEVEL_FX_ENTS_FORMAT, map);
  if (!DB_XAssetExists(ASSET_TYPE_RAWFILE, name) || DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name)) return;
  const RawFile* raw = DB_FindRawFile(name);
  if (!raw) return;
  const int size = DB_GetRawFileBufferSize(raw);
  if (size <= 0) return;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (!text) return;
  DB_InflateRawFile(raw, text, size);
  text[size - 1] = '\0';
  try {
    CG_ParseLevelEffectEnts(localClient, text, table, count);
  } catch (...) {
    // The buffer has no owner but this function, so an exception from the parse frees it before
    // going on.
    std::free(text);
    throw;
  }
  std::free(text);
}

}  // namespace

void CG_RegisterLevelEffectDvars() {
  Dvar_RegisterBool(CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE, "levelFxScriptsEnable", true, 4);
}

const char* CG_FxSkipWhitespace(const char* text) {
  if (!text) return nullptr;
  while (*text && std::isspace(static_cast<unsigned char>(*text))) text++;
  return text;
}

// Goes to the end of the line and then over all whitespace, so blank lines and indentation are
// skipped and the result is the first character of the next content. The parsers rely on this when
// they compare a line's start.
const char* CG_FxSkipLine(const char* text) {
  if (!text) return nullptr;
  while (*text && *text != '\n' && *text != '\r') text++;
  return CG_FxSkipWhitespace(text);
}

// Matches without regard to letter case and returns the position right after the token, not the
// next line.
const char* CG_FxExpect(const char* text, const char* token) {
  if (!text) return nullptr;
  const size_t n = std::strlen(token);
  return strncasecmp(text, token, n) == 0 ? text + n : nullptr;
}

const char* CG_FxExpectLine(const char* text, const char* token) { return CG_FxSkipLine(CG_FxExpect(text, token)); }

const char* CG_FxReadString(const char* text, char* out, int capacity) {
  if (!text || !*text) return nullptr;
  const char* start = text + 1;  // the opening quote, whatever character it is
  const char* end = std::strchr(start, '"');
  // The length must be below capacity to leave room for the terminator: a 64-byte buffer takes 63
  // characters. A longer string is an error, not a cut one.
  if (!end || end - start >= capacity) return nullptr;
  std::memcpy(out, start, static_cast<size_t>(end - start));
  out[end - start] = '\0';
  return end + 1;
}

const char* CG_FxReadFloat(const char* text, float* out) { return ScanLine(text, "%f", 1, out); }

// %i takes its base from the text: 0x10 reads as 16 and 010 as 8.
const char* CG_FxReadInt(const char* text, int* out) { return ScanLine(text, "%i", 1, out); }

const char* CG_FxReadVec3(const char* text, float* out) {
  return ScanLine(text, "%f, %f, %f", 3, &out[0], &out[1], &out[2]);
}

// The opening bracket is part of the format, so text must still stand on it.
const char* CG_FxReadOriginAngles(const char* text, float* origin, float* angles) {
  return ScanLine(text, "( %f, %f, %f ), ( %f, %f, %f )", 6, &origin[0], &origin[1], &origin[2], &angles[0],
                  &angles[1], &angles[2]);
}

// The platform line is optional, and without it the block applies. A leading '!' inverts the test:
// "pc" applies, "!pc" does not, and "!xyz" does, since xyz is not ours and the mark turns that
// round. The value may have 7 characters at most, mark included; a longer one ends the parse.
const char* CG_FxReadPlatform(const char* text, bool* applies) {
  *applies = true;
  if (!text || !StartsWith(text, "ent.v[ \"platform\" ] = ")) return text;
  char value[8];
  text = CG_FxSkipLine(CG_FxReadString(text + std::strlen("ent.v[ \"platform\" ] = "), value, sizeof(value)));
  if (!text) return nullptr;
  const bool invert = value[0] == '!';
  const char* v = value + (invert ? 1 : 0);
  const bool ours = !std::strcmp(v, "all") || !std::strcmp(v, "ng") || !std::strcmp(v, "pc");
  *applies = ours != invert;
  return text;
}

// Adds one id with its effect path. A path that starts with neither "fx/" nor "vfx/" gets "fx/" in
// front, so "misc/smoke" is stored as "fx/misc/smoke".
void CG_AddLevelEffectName(const char* name, const char* path, CgLevelEffectName* table, int* count) {
  char full[2 * CG_LEVEL_EFFECT_NAME_SIZE];
  if (strncasecmp(path, "fx/", 3) && strncasecmp(path, "vfx/", 4)) {
    std::snprintf(full, sizeof(full), "fx/%s", path);
  } else {
    std::snprintf(full, sizeof(full), "%s", path);
  }
  // The first definition of an id wins; later ones, and those past the table's end, are dropped
  // without a message.
  if (FindName(table, *count, name) || *count >= CG_MAX_LEVEL_EFFECT_NAMES) return;
  CgLevelEffectName& e = table[(*count)++];
  Cut(e.name, name);
  Cut(e.path, full);
}

const char* CG_ParseLevelEffectIds(const char* text, CgLevelEffectName* table, int* count) {
  const char* p = CG_FxSkipWhitespace(text);
  while (p && *p) {
    // Other script lines are passed over, so only lines that start with this token are read as
    // definitions.
    if (!StartsWith(p, "level._effect[")) {
      p = CG_FxSkipLine(p);
      continue;
    }
    char id[CG_LEVEL_EFFECT_NAME_SIZE], path[CG_LEVEL_EFFECT_NAME_SIZE];
    p = CG_FxSkipWhitespace(p + std::strlen("level._effect["));
    p = CG_FxSkipWhitespace(CG_FxReadString(p, id, sizeof(id)));
    p = ExpectAfterWhitespace(CG_FxExpect(p, "]"), "=");
    p = ExpectAfterWhitespace(p, "loadfx");
    p = ExpectAfterWhitespace(p, "(");
    p = CG_FxSkipLine(CG_FxReadString(CG_FxSkipWhitespace(p), path, sizeof(path)));
    // A malformed definition ends the parse, but the names added before it stay in the table.
    if (!p) return nullptr;
    CG_AddLevelEffectName(id, path, table, count);
  }
  return p;
}

// text stands at the quoted id inside the createOneshotEffect call. A later fxid line replaces
// that id, and the delay is -15 seconds (-15000 ms) unless the block gives its own.
const char* CG_FxParseOneshotEffect(int localClient, const char* text, const CgLevelEffectName* table, int count) {
  char id[256], alias[256] = "";
  float origin[3], angles[3], delay = -15.0f;
  bool applies;
  text = CG_FxSkipLine(CG_FxReadString(text, id, sizeof(id)));
  text = ReadPlacement(text, origin, angles);
  text = OptionalString(text, "ent.v[ \"fxid\" ] = ", id, sizeof(id));
  text = OptionalFloat(text, "ent.v[ \"delay\" ] = ", &delay);
  text = CG_FxReadPlatform(text, &applies);
  // For another platform the position just after the platform line is returned. The block's
  // remaining lines match no block start, so CG_ParseLevelEffectEnts skips them one by one. The
  // other block parsers count on the same thing.
  if (!text || !applies) return text;
  text = OptionalString(text, "ent.v[ \"soundalias\" ] = ", alias, sizeof(alias));
  if (!text) return nullptr;
  if (FindName(table, count, id)) {
    if (const EffectDef* def = FindEffect(table, count, id)) {
      PlayOriented(localClient, def, DelayMs(delay), origin, angles);
    }
  }
  // The effect plays for each client that loads the map, while the looping sound is added just
  // once, for client 0.
  if (localClient == 0 && alias[0]) CG_AddLoopSound(origin, SND_FindAliasList(alias), angles);
  return text;
}

// Reads a block into one ExploderEntry. The lines are expected in a fixed order; flag, repeat and
// the two random delay lines may be left out, and their values are read past without being kept.
const char* CG_FxParseExploder(int localClient, const char* text, const CgLevelEffectName* table, int count) {
  (void)localClient;
  char id[64], alias[64] = "", loop[64];
  float origin[3], angles[3], delay, unused;
  int repeat;
  bool applies;
  text = CG_FxExpectLine(text, "ent = createExploder( ");
  text = CG_FxReadOriginAngles(CG_FxExpect(text, "ent set_origin_and_angles( "), origin, angles);
  text = ExpectString(text, "ent.v[ \"fxid\" ] = ", id, sizeof(id));
  text = ExpectFloat(text, "ent.v[ \"delay\" ] = ", &delay);
  if (text && StartsWith(text, "ent.v[ \"flag\" ] = ")) text = CG_FxSkipLine(text);
  text = CG_FxReadPlatform(text, &applies);
  if (!text || !applies) return text;
  if (text && StartsWith(text, "ent.v[ \"repeat\" ] = ")) {
    text = CG_FxReadInt(text + std::strlen("ent.v[ \"repeat\" ] = "), &repeat);
  }
  text = OptionalFloat(text, "ent.v[ \"delay_min\" ] = ", &unused);
  text = OptionalFloat(text, "ent.v[ \"delay_max\" ] = ", &unused);
  text = CG_FxExpect(text, "ent.v[ \"exploder\" ] = ");
  if (!text) return nullptr;
  uint32_t number;
  // The exploder id is written either as a quoted string or as a bare number.
  if (*text == '"') {
    char value[64];
    text = CG_FxSkipLine(CG_FxReadString(text, value, sizeof(value)));
    if (!text) return nullptr;
    number = static_cast<uint32_t>(std::atoi(value));
    // atoi gives 0 for text that is no number, so a 0 is believed only when the text starts with
    // that digit: "0" passes, "abc" is an error.
    if (number == 0 && value[0] != '0') {
      Com_Error(ERR_DROP,
                "WARNING: Exploder with fxid of %s has an invalid exploder id of %s. The exploder id must be an "
                "integer from 0 to %d.",
                id, value, CG_EXPLODER_MAX_ID);
    }
  } else {
    int value;
    text = CG_FxReadInt(text, &value);
    if (!text) return nullptr;
    number = static_cast<uint32_t>(value);
  }
  // The number is unsigned, so this one test also catches negative ids: -1 becomes 4294967295,
  // which is above 255.
  if (number > CG_EXPLODER_MAX_ID) {
    Com_Error(ERR_DROP, "WARNING: Exploder with fxid of %s has an invalid ID of %i. ID must be from 0 to %d.", id,
              static_cast<int>(number), CG_EXPLODER_MAX_ID);
  }
  text = OptionalString(text, "ent.v[ \"soundalias\" ] = ", alias, sizeof(alias));
  text = OptionalString(text, "ent.v[ \"loopsound\" ] = ", loop, sizeof(loop));
  if (!text) return nullptr;
  ExploderEntry e{};
  e.exploder = static_cast<int32_t>(number);
  Copy3(e.origin, origin);
  Copy3(e.angles, angles);
  e.delay = DelayMs(delay);
  // The id "No FX", in any letter case, marks an exploder without an effect. An unknown id also
  // leaves the effect null.
  e.effect = strcasecmp(id, "No FX") ? FindEffect(table, count, id) : nullptr;
  e.sound = alias[0] && std::strcmp(alias, "null") ? SND_FindAliasList(alias) : nullptr;
  CG_AddExploderEntry(e);
  return text;
}

const char* CG_FxParseLoopSound(int localClient, const char* text) {
  char alias[256];
  float origin[3], angles[3];
  bool applies;
  text = ReadPlacement(CG_FxSkipWhitespace(text), origin, angles);
  text = CG_FxReadPlatform(text, &applies);
  if (!text || !applies) return text;
  text = ExpectString(text, "ent.v[ \"soundalias\" ] = ", alias, sizeof(alias));
  if (text && localClient == 0) CG_AddLoopSound(origin, SND_FindAliasList(alias), angles);
  return text;
}

const char* CG_FxParseReactiveEnt(int localClient, const char* text) {
  char alias[256];
  float origin[3], angles[3], radius;
  bool applies;
  text = ReadPlacement(CG_FxSkipWhitespace(text), origin, angles);
  text = CG_FxReadPlatform(text, &applies);
  if (!text || !applies) return text;
  text = ExpectString(text, "ent.v[ \"soundalias\" ] = ", alias, sizeof(alias));
  text = ExpectFloat(text, "ent.v[ \"reactive_radius\" ] = ", &radius);
  // The lines are still read for other clients and for a full table, so the parse goes on at the
  // right place and just the entry is dropped.
  if (!text || localClient != 0 || s_levelFx.reactiveCount >= CG_MAX_REACTIVE_ENTS) return text;
  CgReactiveEnt& r = s_levelFx.reactive[s_levelFx.reactiveCount++];
  Copy3(r.origin, origin);
  Copy3(r.angles, angles);
  r.sound = SND_FindAliasList(alias);
  r.radius = radius;
  // 0 is never later than the current time, so the entity can be triggered at once.
  r.nextTime = 0;
  return text;
}

const char* CG_FxParseIntervalSound(int localClient, const char* text) {
  char alias[256];
  float origin[3], angles[3], lo, hi;
  bool applies;
  text = ReadPlacement(CG_FxSkipWhitespace(text), origin, angles);
  text = CG_FxReadPlatform(text, &applies);
  if (!text || !applies) return text;
  text = ExpectFloat(text, "ent.v[ \"delay_min\" ] = ", &lo);
  text = ExpectFloat(text, "ent.v[ \"delay_max\" ] = ", &hi);
  text = ExpectString(text, "ent.v[ \"soundalias\" ] = ", alias, sizeof(alias));
  if (!text || localClient != 0) return text;
  const int32_t minDelay = DelayMs(lo);
  int32_t maxDelay = DelayMs(hi);
  // The range is kept at least 1 ms wide and in order: delays of 2 and 2 seconds become 2000 and
  // 2001.
  if (maxDelay <= minDelay) maxDelay = minDelay + 1;
  CG_AddIntervalSound(origin, SND_FindAliasList(alias), minDelay, maxDelay, angles);
  return text;
}

const char* CG_FxParseDynamicAmbience(int localClient, const char* text) {
  char name[256];
  float origin[3], angles[3], distance;
  bool applies;
  text = ReadPlacement(CG_FxSkipWhitespace(text), origin, angles);
  text = CG_FxReadPlatform(text, &applies);
  if (!text || !applies) return text;
  text = ExpectString(text, "ent.v[ \"ambiencename\" ] = ", name, sizeof(name));
  text = ExpectFloat(text, "ent.v[ \"dynamic_distance\" ] = ", &distance);
  // Tested before the string is made, so no string reference is taken for an entry that has no
  // slot.
  if (!text || localClient != 0 || s_levelFx.ambienceCount >= CG_MAX_DYNAMIC_AMBIENCE) return text;
  CgDynamicAmbience& a = s_levelFx.ambience[s_levelFx.ambienceCount++];
  a.name = SL_GetString(name, 0);
  Copy3(a.origin, origin);
  a.distance = distance;
  return text;
}

// Parses the whole entity file: an optional comment line, the two includes, main() and its opening
// brace in that order, then the blocks up to the closing brace. A header that doesn't match gives
// nullptr before any block is read; blocks handled before a later error keep their effect.
const char* CG_ParseLevelEffectEnts(int localClient, const char* text, const CgLevelEffectName* table, int count) {
  const char* p = text;
  if (StartsWith(p, "//")) p = CG_FxSkipLine(p);
  p = ExpectAfterWhitespace(p, "#include common_scripts\\utility;");
  p = ExpectAfterWhitespace(p, "#include common_scripts\\_createfx;");
  p = ExpectAfterWhitespace(p, "main()");
  p = ExpectAfterWhitespace(p, "{");
  p = CG_FxSkipWhitespace(p);
  // The count of placed entities is read only to get past its line; the number of blocks is not
  // checked against it.
  if (p && StartsWith(p, "// CreateFX fx entities placed: ")) {
    int placed;
    p = CG_FxReadInt(p + std::strlen("// CreateFX fx entities placed: "), &placed);
  }
  while (p && *p && *p != '}') {
    if (StartsWith(p, "ent = createLoopSound();")) {
      p = CG_FxParseLoopSound(localClient, CG_FxSkipLine(p));
    } else if (StartsWith(p, "ent = createOneshotEffect( ")) {
      p = CG_FxParseOneshotEffect(localClient, p + std::strlen("ent = createOneshotEffect( "), table, count);
    } else if (StartsWith(p, "ent = createExploder(")) {
      p = CG_FxParseExploder(localClient, p, table, count);
    } else if (StartsWith(p, "ent = createReactiveEnt();")) {
      p = CG_FxParseReactiveEnt(localClient, CG_FxSkipLine(p));
    } else if (StartsWith(p, "ent = createIntervalSound();")) {
      p = CG_FxParseIntervalSound(localClient, CG_FxSkipLine(p));
    } else if (StartsWith(p, "ent = createDynamicAmbience();")) {
      p = CG_FxParseDynamicAmbience(localClient, CG_FxSkipLine(p));
    } else {
      // Skipping at least one line for unknown text keeps the loop moving forward.
      p = CG_FxSkipLine(p);
    }
  }
  // Text that runs out before the closing brace gives nullptr, as does an error in a block.
  return CG_FxExpectLine(p, "}");
}

void CG_LoadLevelEffectScripts(int localClient) {
  ClearDynamicAmbience();
  CG_ClearExploders();
  const Dvar* enable = Dvar_FindByHash(CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE);
  // Scripts load when the dvar is on or not registered; only a registered dvar set to false turns
  // them off. The clearing above has been done by then.
  if (enable && !Dvar_GetBoolByHash(CG_DVAR_LEVEL_FX_SCRIPTS_ENABLE)) return;
  const char* map = Dvar_GetStringByHash(CG_DVAR_MAPNAME);
  if (!map) map = "";
  // Static to keep 32 KB off the stack. Names of an earlier map may still be in it, but count
  // starts at 0, so they are never looked up.
  static CgLevelEffectName names[CG_MAX_LEVEL_EFFECT_NAMES];
  int count = 0;
  ReadEffectNames(map, names, &count);
  ReadEntities(localClient, map, names, count);
  // The emitters are handed to the sound system after the parse, from the finished table.
  for (int i = 0; i < s_levelFx.ambienceCount; i++) {
    const CgDynamicAmbience& a = s_levelFx.ambience[i];
    SND_AddAmbientEmitter(a.name, a.origin, a.distance, 0);
  }
}

// The tables are shared, so they are torn down with client 0 and other clients leave them alone.
void CG_ShutdownLevelEffects(int localClient) {
  if (localClient != 0) return;
  CG_ClearAmbientSounds();
  s_levelFx.reactiveCount = 0;
  for (int i = 0; i < s_levelFx.ambienceCount; i++) {
    if (s_levelFx.ambience[i].name) SL_RemoveRefToString(s_levelFx.ambience[i].name);
    // Zeroed after the release so that the same reference can't be given back twice.
    s_levelFx.ambience[i].name = 0;
  }
  s_levelFx.ambienceCount = 0;
}

// Entries that have only a sound are passed over. The first entry with this number and an effect
// is enough, because the stop or kill goes by the number and not by the entry.
void CG_StopExploder(int localClient, int exploder, bool kill) {
  for (int i = 0; i < CG_GetExploderCount(); i++) {
    const ExploderEntry* e = CG_GetExploder(i);
    if (e->exploder != exploder || !e->effect) continue;
    // The exploder's effects carry its id as their level-effect id.
    if (kill) {
      FX_KillLevelEffect(localClient, exploder);
    } else {
      FX_StopLevelEffect(localClient, exploder);
    }
    return;
  }
}

// The three nearest to the viewer, nearest first; a tie goes after the entry it ties.
void CG_AddTriggeredReactiveEnt(int index, float distanceSq) {
  // Walks back from the end to the place the new distance belongs. With 4, 9 and 16 in the full
  // list, 6 lands at place 1, 9 moves to place 2 and 16 falls out; 20 would stop at place 3 and be
  // dropped.
  int at = s_levelFx.triggeredCount;
  while (at > 0 && s_levelFx.triggered[at - 1].distanceSq > distanceSq) at--;
  if (at >= CG_MAX_TRIGGERED_REACTIVE_ENTS) return;
  const int last = s_levelFx.triggeredCount < CG_MAX_TRIGGERED_REACTIVE_ENTS ? s_levelFx.triggeredCount
                                                                             : CG_MAX_TRIGGERED_REACTIVE_ENTS - 1;
  for (int k = last; k > at; k--) s_levelFx.triggered[k] = s_levelFx.triggered[k - 1];
  s_levelFx.triggered[at] = {index, distanceSq};
  if (s_levelFx.triggeredCount < CG_MAX_TRIGGERED_REACTIVE_ENTS) s_levelFx.triggeredCount++;
}

// Only the entities that made the list get a new wait; those crowded out stay ready for the next
// trigger. One played at 10000 ms can play again from 13000.
void CG_PlayTriggeredReactiveEnts(int localClient, uint32_t now) {
  for (int k = 0; k < s_levelFx.triggeredCount; k++) {
    const int i = s_levelFx.triggered[k].index;
    CgReactiveEnt& r = s_levelFx.reactive[i];
    CG_PlaySoundAliasAt(localClient, CG_REACTIVE_ENT_ENTITY + i, r.origin, r.sound);
    r.nextTime = now + CG_REACTIVE_RETRIGGER_MS;
  }
}

// Collects the ready reactive entities that an event of this radius touches, then plays the
// nearest to the viewer.
void CG_TriggerReactiveEnts(int localClient, const float* origin, float radius) {
  const CgViewState* view = CG_GetViewState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!view || !cgs) return;
  auto distSq = [](const float* a, const float* b) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  };
  // An event further from the viewer than its radius plus 5000 units triggers nothing. Distances
  // are compared squared, which saves the square roots.
  const float reach = radius + 5000.0f;
  if (distSq(view->origin, origin) > reach * reach) return;
  s_levelFx.triggeredCount = 0;
  const uint32_t now = static_cast<uint32_t>(cgs->time);
  for (int i = 0; i < s_levelFx.reactiveCount; i++) {
    const CgReactiveEnt& r = s_levelFx.reactive[i];
    const float within = radius + r.radius;
    // Two spheres touch when their centres are no further apart than the sum of the radii: an
    // event of 100 and an entity of 50 reach each other up to 150.
    if (r.nextTime > now || distSq(r.origin, origin) > within * within) continue;
    CG_AddTriggeredReactiveEnt(i, distSq(r.origin, view->origin));
  }
  CG_PlayTriggeredReactiveEnts(localClient, now);
}

bool CG_GetAmbientSoundEntityPosition(int n, float* origin, float (*axis)[3]) {
  const float* at = nullptr;
  const float* angles = nullptr;
  // The entity constants are full entity numbers, so 2048 is taken off to compare them with n.
  // Reactive entity 5 has number 3072 + 5, which arrives here as n = 1029 and gives index 5 again.
  const int loop = n - (CG_LOOP_SOUND_ENTITY - 2048);
  const int reactive = n - (CG_REACTIVE_ENT_ENTITY - 2048);
  const int interval = n - (CG_INTERVAL_SOUND_ENTITY - 2048);
  // These ranges are checked against table sizes, not live counts, so an unused slot inside a
  // range still returns true with whatever its record holds.
  if (loop >= 0 && loop < CG_MAX_LOOP_SOUNDS) {
    at = CG_GetLoopSoundRecord(loop)->origin;
    angles = CG_GetLoopSoundRecord(loop)->angles;
  } else if (reactive >= 0 && reactive < CG_MAX_REACTIVE_ENTS) {
    at = s_levelFx.reactive[reactive].origin;
    angles = s_levelFx.reactive[reactive].angles;
  } else if (interval >= 0 && interval < CG_MAX_INTERVAL_SOUNDS) {
    at = CG_GetIntervalSoundRecord(interval)->origin;
    angles = CG_GetIntervalSoundRecord(interval)->angles;
  } else if (n >= CG_DYNAMIC_AMBIENCE_FIRST && n < CG_DYNAMIC_AMBIENCE_LAST &&
             SND_GetAmbientSoundOrigin(n - CG_DYNAMIC_AMBIENCE_FIRST, origin, axis)) {
    return true;
  }
  // No range matched, or the sound system has no origin for this ambient sound; the outputs are
  // still filled so the caller never reads unset values.
  if (!at) {
    const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::memset(origin, 0, 3 * sizeof(float));
    std::memcpy(axis, identity, sizeof(identity));
    return false;
  }
  Copy3(origin, at);
  Math_AnglesToAxis(angles, axis);
  return true;
}

void CG_UpdatePendingEffectSounds() { CG_PlayPendingExploderSounds(0); }

int CG_GetReactiveEntCount() { return s_levelFx.reactiveCount; }

// The entry can be changed through the pointer. An index outside the live entries gives nullptr.
CgReactiveEnt* CG_GetReactiveEnt(int index) {
  return index >= 0 && index < s_levelFx.reactiveCount ? &s_levelFx.reactive[index] : nullptr;
}

int CG_GetDynamicAmbienceCount() { return s_levelFx.ambienceCount; }

const CgDynamicAmbience* CG_GetDynamicAmbience(int index) {
  return index >= 0 && index < s_levelFx.ambienceCount ? &s_levelFx.ambience[index] : nullptr;
}
