/*
 * Turns a map's fog script into a table of fog records and blends one record into another.
 * CG_ParseCreateArtFog squeezes the script into a compact lower-case copy, hands each create call
 * to CG_ParseVisionSetFogBlock, and then walks the copy a second time to resolve the names by
 * which records refer to each other. The small value parsers share one convention: they return
 * where reading goes on, or null on failure, and a null drops the whole block. Records live in one
 * table, so indexes and pointers into it hold only until the next parse or clear.
 */
#include "cgame/art/cg_art_fog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cgame/art/cg_art_services.h"
#include "core/math/math_vector.h"
#include "core/memory/scratch.h"
#include "core/text/q_string.h"

namespace {

CgVisionSetFogTable s_cgFogs;

// Both spellings of the create call are written as the compact text holds them: no white space and
// all lower case.
constexpr const char* kFormUtility = "ent=maps\\_utility::create_vision_set_fog(";
constexpr const char* kFormArt = "ent=maps\\mp\\_art::create_vision_set_fog(";

bool StartsWith(const char* text, const char* prefix) { return !strncmp(text, prefix, strlen(prefix)); }

// Without a semicolon this gives the end of the text, never null, so loops that step by statement
// still finish.
const char* SkipPastSemicolon(const char* p) {
  const char* semi = strchr(p, ';');
  return semi ? semi + 1 : p + strlen(p);
}

// The first occurrence of the needle that starts before `end`, or null.
const char* FindBefore(const char* start, const char* end, const char* needle) {
  const char* found = strstr(start, needle);
  return found && found < end ? found : nullptr;
}

// Comments and white space dropped, everything else lower-cased; cut at the buffer's room.
void Compact(const char* script, char* out, int size) {
  // Quoted names are squeezed like the rest: "My Fog" is stored as "myfog". A line such as Ent.Red
  // = 0.5; // dim becomes ent.red=0.5; in the copy.
  int n = 0;
  for (const char* p = script; *p && n < size - 1; p++) {
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') p++;
      // A comment on the last line ends at the terminator; going on would step the loop past it.
      if (!*p) break;
      continue;
    }
    // The unsigned cast is needed because isspace and tolower are undefined for negative char
    // values.
    const auto c = static_cast<unsigned char>(*p);
    if (isspace(c)) continue;
    out[n++] = static_cast<char>(tolower(c));
  }
  out[n] = 0;
}

// KEY_SKIP marks statements the block reader accepts without reading. The override and staged-set
// ones among them are picked up later by ReadCrossReferences.
enum FogKeyKind : uint8_t { KEY_FLOAT, KEY_BOOL, KEY_VEC3, KEY_SKIP };
// Indexes BlockState::given, so a new value needs a larger array there. Only keys whose absence
// changes what FixUp does have an entry of their own.
enum FogGiven : uint8_t { GIVEN_NONE, GIVEN_HDR_COLOR, GIVEN_HDR_SUN, GIVEN_HEIGHT_BASE, GIVEN_HEIGHT_HALF };

// What a block reads into besides the record: the flags that live only while it is read.
struct BlockState {
  VisionSetFog* fog;
  bool heightFogEnabled = false;
  bool skyAngularFalloffEnabled = false;
  bool atmosHeightFogEnabled = false;
  bool given[5] = {};
};

// A float or vector key has field set, a bool key has flag set, and a skipped key has neither.
struct FogKey {
  const char* key;  // lower case, as the compact text holds it
  FogKeyKind kind;
  FogGiven given;
  float* (*field)(BlockState*);
  bool* (*flag)(BlockState*);
};

// The lambdas capture nothing, so they convert to the plain function pointers in FogKey. FOG_B
// names its member from BlockState, which lets it reach both the block's own flags and, through
// fog->, the record's.
#define FOG_F(k, member, g) {k, KEY_FLOAT, g, [](BlockState* s) { return &s->fog->member; }, nullptr}
#define FOG_V(k, member) {k, KEY_VEC3, GIVEN_NONE, [](BlockState* s) { return &s->fog->member[0]; }, nullptr}
#define FOG_B(k, member) {k, KEY_BOOL, GIVEN_NONE, nullptr, [](BlockState* s) { return &s->member; }}
#define FOG_SKIP(k) {k, KEY_SKIP, GIVEN_NONE, nullptr, nullptr}
// The first key that is a prefix of the statement is taken and must then be followed by '='. A new
// key that extends an existing one therefore has to stand before the shorter key, or its
// statements would drop the block.
const FogKey kKeys[] = {
    FOG_F("ent.startdist", startdist, GIVEN_NONE),
    FOG_F("ent.halfwaydist", halfwaydist, GIVEN_NONE),
    FOG_F("ent.red", red, GIVEN_NONE),
    FOG_F("ent.green", green, GIVEN_NONE),
    FOG_F("ent.blue", blue, GIVEN_NONE),
    FOG_F("ent.maxopacity", maxopacity, GIVEN_NONE),
    FOG_F("ent.transitiontime", transitiontime, GIVEN_NONE),
    FOG_SKIP("ent.stagedvisionsets"),
    FOG_B("ent.sunfogenabled", fog->sunfogenabled),
    FOG_F("ent.sunred", sunRed, GIVEN_NONE),
    FOG_F("ent.sungreen", sunGreen, GIVEN_NONE),
    FOG_F("ent.sunblue", sunBlue, GIVEN_NONE),
    FOG_V("ent.sundir", sundir),
    FOG_F("ent.sunbeginfadeangle", sunbeginfadeangle, GIVEN_NONE),
    FOG_F("ent.sunendfadeangle", sunendfadeangle, GIVEN_NONE),
    FOG_F("ent.normalfogscale", normalfogscale, GIVEN_NONE),
    FOG_SKIP("maps\\_utility::vision_set_fog_changes"),
    FOG_SKIP("maps\\mp\\_art::vision_set_fog_changes"),
    FOG_F("ent.hdrcolorintensity", HDRColorIntensity, GIVEN_HDR_COLOR),
    FOG_F("ent.hdrsuncolorintensity", HDRSunColorIntensity, GIVEN_HDR_SUN),
    FOG_SKIP("ent.hdroverride"),
    FOG_F("ent.skyfogintensity", skyFogIntensity, GIVEN_NONE),
    FOG_F("ent.skyfogminangle", skyFogMinAngle, GIVEN_NONE),
    FOG_F("ent.skyfogmaxangle", skyFogMaxAngle, GIVEN_NONE),
    FOG_B("ent.heightfogenabled", heightFogEnabled),
    FOG_F("ent.heightfogbaseheight", heightFogBaseHeight, GIVEN_HEIGHT_BASE),
    FOG_F("ent.heightfoghalfplanedistance", heightFogHalfPlaneDistance, GIVEN_HEIGHT_HALF),
    FOG_B("ent.atmosfogenabled", fog->atmosFogEnabled),
    FOG_V("ent.atmosfogsunfogcolor", atmosFogSunFogColor),
    FOG_V("ent.atmosfoghazecolor", atmosFogHazeColor),
    FOG_F("ent.atmosfoghalfplanedistance", atmosFogHalfPlaneDistance, GIVEN_NONE),
    FOG_F("ent.atmosfoghazestrength", atmosFogHazeStrength, GIVEN_NONE),
    FOG_F("ent.atmosfoghazespread", atmosFogHazeSpread, GIVEN_NONE),
    FOG_F("ent.atmosfoginscatterstrength", atmosFogInScatterStrength, GIVEN_NONE),
    FOG_F("ent.atmosfogextinctionstrength", atmosFogExtinctionStrength, GIVEN_NONE),
    FOG_F("ent.atmosfogstartdistance", atmosFogStartDistance, GIVEN_NONE),
    FOG_F("ent.atmosfogdistancescale", atmosFogDistanceScale, GIVEN_NONE),
    FOG_F("ent.atmosfogskydistance", atmosFogSkyDistance, GIVEN_NONE),
    FOG_B("ent.atmosfogskyangularfalloffenabled", skyAngularFalloffEnabled),
    FOG_F("ent.atmosfogskyfalloffstartangle", atmosFogSkyFalloffStartAngle, GIVEN_NONE),
    FOG_F("ent.atmosfogskyfalloffanglerange", atmosFogSkyFalloffAngleRange, GIVEN_NONE),
    FOG_V("ent.atmosfogsundirection", atmosFogSunDirection),
    FOG_B("ent.atmosfogheightfogenabled", atmosHeightFogEnabled),
    FOG_F("ent.atmosfogheightfoghalfplanedistance", atmosFogHeightFogHalfPlaneDistance, GIVEN_NONE),
    FOG_F("ent.atmosfogheightfogbaseheight", atmosFogHeightFogBaseHeight, GIVEN_NONE),
};
#undef FOG_F
#undef FOG_V
#undef FOG_B
#undef FOG_SKIP

// One statement of a block: where reading goes on, or null when the block must be dropped.
const char* ReadStatement(BlockState* s, const char* p) {
  for (const FogKey& k : kKeys) {
    const size_t n = strlen(k.key);
    if (strncmp(p, k.key, n) != 0) continue;
    if (k.kind == KEY_SKIP) return SkipPastSemicolon(p);
    if (p[n] != '=') return nullptr;
    const char* value = p + n + 1;
    switch (k.kind) {
      case KEY_FLOAT: {
        // A key counts as given only once its number was read.
        const char* next = CG_ParseArtFloat(value, k.field(s));
        if (next && k.given != GIVEN_NONE) s->given[k.given] = true;
        return next;
      }
      case KEY_BOOL: return CG_ParseArtBool(value, k.flag(s));
      case KEY_VEC3: return *value == '(' ? CG_ParseArtVec3(value + 1, k.field(s)) : nullptr;
      case KEY_SKIP: break;
    }
    return nullptr;
  }
  // An unknown statement drops the block rather than being passed over; a statement to be ignored
  // needs a KEY_SKIP entry.
  return nullptr;
}

void SplitColor(float* r, float* g, float* b, float* intensity) {
  float c[3] = {*r, *g, *b};
  CG_SplitColorIntensity(c, intensity);
  *r = c[0], *g = c[1], *b = c[2];
}

// Runs after the last statement, because the outcome depends on which statements were present and
// not on their order.
void FixUp(BlockState* s) {
  VisionSetFog* f = s->fog;
  // Height fog needs the enable flag and both of its values; with one missing, the pair falls back
  // to base 0 and a half-plane distance of 100000.
  if (!(s->heightFogEnabled && s->given[GIVEN_HEIGHT_BASE] && s->given[GIVEN_HEIGHT_HALF])) {
    f->heightFogHalfPlaneDistance = 100000.0f;
    f->heightFogBaseHeight = 0.0f;
  }
  if (!f->sunfogenabled) {
    f->sunRed = f->sunGreen = f->sunBlue = 1.0f;
    f->HDRSunColorIntensity = 1.0f;
    f->sundir[0] = 1.0f;
    f->sundir[1] = f->sundir[2] = 0.0f;
    f->sunbeginfadeangle = f->sunendfadeangle = 0.0f;
  }
  if (f->atmosFogEnabled) {
    if (!s->skyAngularFalloffEnabled) {
      f->atmosFogSkyFalloffStartAngle = -90.0f;
      f->atmosFogSkyFalloffAngleRange = 9000.0f;
    }
    Vec3NormalizeTo(f->atmosFogSunDirection, f->atmosFogSunDirection);
    if (!s->atmosHeightFogEnabled) {
      f->atmosFogHeightFogBaseHeight = 0.0f;
      f->atmosFogHeightFogHalfPlaneDistance = 100000.0f;
    }
  }
  if (!s->given[GIVEN_HDR_COLOR]) SplitColor(&f->red, &f->green, &f->blue, &f->HDRColorIntensity);
  // This also runs on the white set above when sun fog is off. White stays white, but the
  // intensity of 1 is replaced, by about 2.84 at a map light scale of 1, unless the script gave
  // one.
  if (!s->given[GIVEN_HDR_SUN]) SplitColor(&f->sunRed, &f->sunGreen, &f->sunBlue, &f->HDRSunColorIntensity);
}

// First match of up to 64 characters, case ignored.
int FindRecordIgnoringCase(const char* name) {
  for (uint32_t i = 0; i < s_cgFogs.count; i++) {
    if (!I_strnicmp(s_cgFogs.fogs[i].name, name, CG_VISION_SET_FOG_NAME_SIZE)) return static_cast<int>(i);
  }
  return -1;
}

// The cross references a block's statements make to other records.
void ReadCrossReferences(const char* text, const char* form) {
  // A separate pass after the blocks are read, so a block can name a record that is created
  // further down the script.
  const size_t formLength = strlen(form);
  for (const char* p = strstr(text, form); p;) {
    const char* body = p + formLength;
    const char* next = strstr(body, form);
    char name[CG_VISION_SET_FOG_NAME_SIZE];
    const char* after = CG_ParseQuotedName(body, name, sizeof(name));
    if (after) {
      after = SkipPastSemicolon(after);
      // Keeps the searches below inside this block, so a reference made by the next block is not
      // credited to this one.
      const char* end = next ? next : after + strlen(after);
      // Negative when the block was dropped; its references are then ignored.
      const int self = FindRecordIgnoringCase(name);
      if (const char* o = FindBefore(after, end, "ent.hdroverride=")) {
        char other[CG_VISION_SET_FOG_NAME_SIZE];
        if (CG_ParseQuotedName(o + strlen("ent.hdroverride="), other, sizeof(other))) {
          const int named = FindRecordIgnoringCase(other);
          if (self >= 0 && named >= 0) s_cgFogs.fogs[self].hdrOverride = static_cast<uint16_t>(named);
        }
      }
      if (const char* list = FindBefore(after, end, "ent.stagedvisionsets=[")) {
        if (self >= 0) CG_ParseStagedVisionSets(list + strlen("ent.stagedvisionsets=["), static_cast<uint32_t>(self));
      }
    }
    p = next;
  }
}

}  // namespace

const CgVisionSetFogTable* CG_GetVisionSetFogTable() { return &s_cgFogs; }

void CG_ClearVisionSetFogs() { s_cgFogs = CgVisionSetFogTable{}; }

uint16_t CG_FindVisionSetFog(const char* name) {
  for (uint32_t i = 0; i < s_cgFogs.count; i++) {
    if (!strcmp(s_cgFogs.fogs[i].name, name)) return static_cast<uint16_t>(i);
  }
  return CG_VISION_SET_FOG_NONE;
}

// Steps over the first character without checking that it is a quote. For "dusk"); it stores dusk
// and returns at the parenthesis. A missing closing quote takes the rest of the text. A name must
// leave room for the terminator, so 63 characters is the longest for a size of 64; a longer one
// gives null and leaves out untouched.
const char* CG_ParseQuotedName(const char* text, char* out, int size) {
  if (!*text) return nullptr;
  const char* p = text + 1;
  const char* close = strchr(p, '"');
  const size_t length = close ? static_cast<size_t>(close - p) : strlen(p);
  if (length >= static_cast<size_t>(size)) return nullptr;
  memcpy(out, p, length);
  out[length] = 0;
  return close ? close + 1 : p + length;
}

// Only the leading number counts and the rest up to the semicolon is ignored, so 0.5*2; reads as
// 0.5.
const char* CG_ParseArtFloat(const char* text, float* out) {
  if (sscanf(text, "%f", out) != 1) return nullptr;
  return SkipPastSemicolon(text);
}

// Reads a number, not a word: 1 is true and 0 is false, while the text true fails and so drops the
// block.
const char* CG_ParseArtBool(const char* text, bool* out) {
  int value = 0;
  if (sscanf(text, "%i", &value) != 1) return nullptr;
  *out = value != 0;
  return SkipPastSemicolon(text);
}

// Expects the text just after the opening parenthesis; the closing one is passed over with the
// semicolon. A failed read may already have written the first components.
const char* CG_ParseArtVec3(const char* text, float* out) {
  if (sscanf(text, "%f,%f,%f", &out[0], &out[1], &out[2]) != 3) return nullptr;
  return SkipPastSemicolon(text);
}

// Fills the slot just past the last record, which joins the table only when the count is raised at
// the end. A block dropped halfway leaves the count alone, and the next block reuses the slot.
// Each early return gives end, where the caller looks for the next create call.
const char* CG_ParseVisionSetFogBlock(const char* start, const char* end) {
  if (s_cgFogs.count >= CG_MAX_VISION_SET_FOGS) return end;
  VisionSetFog* fog = &s_cgFogs.fogs[s_cgFogs.count];
  char name[CG_VISION_SET_FOG_NAME_SIZE];
  const char* p = CG_ParseQuotedName(start, name, sizeof(name));
  if (!p) return end;
  p = SkipPastSemicolon(p);
  memcpy(fog->name, name, sizeof(name));
  fog->HDRColorIntensity = fog->HDRSunColorIntensity = 1.0f;
  fog->skyFogIntensity = fog->skyFogMinAngle = 0.0f;
  fog->skyFogMaxAngle = 90.0f;
  fog->atmosFogEnabled = false;
  fog->hdrOverride = CG_VISION_SET_FOG_NONE;
  fog->stagedCount = 0;
  BlockState s{};
  s.fog = fog;
  while (p < end && *p) {
    if (*p == '}' || StartsWith(p, "sunflare")) {
      p = SkipPastSemicolon(p);
      break;
    }
    // A marked section is skipped whole, statements included; one that is never closed swallows
    // the rest of the text.
    if (StartsWith(p, "/#") || StartsWith(p, "/$")) {
      const char* close = strstr(p + 2, p[1] == '#' ? "#/" : "$/");
      p = close ? close + 2 : p + strlen(p);
      continue;
    }
    p = ReadStatement(&s, p);
    if (!p) return end;
  }
  FixUp(&s);
  s_cgFogs.count++;
  return p;
}

// Expects the list just past its opening bracket. Each name is compared over its own length only,
// so "dusk" takes the first record whose name begins with dusk. Names without a record are left
// out, and names past CG_MAX_STAGED_VISION_SETS are read but not stored.
const char* CG_ParseStagedVisionSets(const char* list, uint32_t record) {
  VisionSetFog& fog = s_cgFogs.fogs[record];
  const char* p = list;
  while (*p == '"') {
    char name[CG_VISION_SET_FOG_NAME_SIZE];
    const char* after = CG_ParseQuotedName(p, name, sizeof(name));
    if (!after) break;
    p = after;
    const size_t n = strlen(name);
    for (uint32_t i = 0; i < s_cgFogs.count; i++) {
      if (I_strnicmp(s_cgFogs.fogs[i].name, name, static_cast<int>(n)) != 0) continue;
      if (fog.stagedCount < CG_MAX_STAGED_VISION_SETS) fog.stagedVisionSets[fog.stagedCount++] = static_cast<uint16_t>(i);
      break;
    }
    if (*p != ',') break;
    p++;
  }
  return SkipPastSemicolon(p);
}

void CG_ParseCreateArtFog(const char* script) {
  s_cgFogs.count = 0;
  ScratchBuffer scratch{};
  Scratch_Begin(&scratch, CG_ART_FOG_COMPACT_SIZE);
  char* text = static_cast<char*>(Scratch_GetBuffer(&scratch));
  memset(text, 0, CG_ART_FOG_COMPACT_SIZE);
  Compact(script, text, CG_ART_FOG_COMPACT_SIZE);
  // A script whose first code is anything else leaves the table empty, since the count is already
  // 0.
  if (StartsWith(text, "main(){")) {
    const char* form = kFormUtility;
    // The final character, normally the closing brace of main, serves as the end of the last
    // block.
    const char* last = text + strlen(text) - 1;
    for (const char* p = text + strlen("main(){"); *p;) {
      // Once a call in the second spelling is met, that spelling is the one looked for in the rest
      // of the script and in the reference pass.
      if (StartsWith(p, kFormArt)) form = kFormArt;
      if (!StartsWith(p, form)) {
        p = SkipPastSemicolon(p);
        continue;
      }
      const char* body = p + strlen(form);
      const char* end = strstr(body, form);
      p = CG_ParseVisionSetFogBlock(body, end ? end : last);
    }
    ReadCrossReferences(text, form);
  }
  Scratch_End(&scratch);
}

// Divides the color by its largest channel, encodes the result with the sRGB curve and moves the
// brightness into a log2 intensity. For (2, 1, 0) at a light scale of 1 the color becomes about
// (1, 0.735, 0) and the intensity about 3.84. A color no brighter than 0.001 stays as it is with
// intensity 1, which also avoids dividing by zero.
void CG_SplitColorIntensity(float* color, float* intensity) {
  const float m = fmaxf(color[0], fmaxf(color[1], color[2]));
  if (!(m > 0.001f)) {
    *intensity = 1.0f;
    return;
  }
  for (int i = 0; i < 3; i++) {
    const float c = color[i] / m;
    color[i] = c <= 0.0031308f ? 12.92f * c : 1.055f * powf(c, 1.0f / 2.4f) - 0.055f;
  }
  *intensity = log2f(m * CG_GetMapLightScale() + 6.1e-5f) + 2.84f;
}

// Most values follow the smoothstep s, directions the plain t: at t = 0.25, s is 2.5 * 0.0625 =
// 0.156. The two ends return exact copies, name and transition time included.
void CG_BlendVisionSetFog(const VisionSetFog* a, const VisionSetFog* b, VisionSetFog* out, float t) {
  if (t == 0.0f) {
    *out = *a;
    return;
  }
  if (t == 1.0f) {
    *out = *b;
    return;
  }
  const float s = (3.0f - 2.0f * t) * t * t;
  const auto lerpS = [&](float x, float y) { return x + (y - x) * s; };
  const auto lerpT = [&](float x, float y) { return x + (y - x) * t; };
  if (a->atmosFogEnabled && b->atmosFogEnabled) {
    out->atmosFogEnabled = true;
    for (int i = 0; i < 3; i++) {
      out->atmosFogSunFogColor[i] = lerpS(a->atmosFogSunFogColor[i], b->atmosFogSunFogColor[i]);
      out->atmosFogHazeColor[i] = lerpS(a->atmosFogHazeColor[i], b->atmosFogHazeColor[i]);
      out->atmosFogSunDirection[i] = lerpT(a->atmosFogSunDirection[i], b->atmosFogSunDirection[i]);
    }
    // Mixing two unit vectors component by component shortens the result, so the length is
    // restored.
    Vec3NormalizeTo(out->atmosFogSunDirection, out->atmosFogSunDirection);
#define FOG_LERP_S(f) out->f = lerpS(a->f, b->f)
    FOG_LERP_S(atmosFogHalfPlaneDistance);
    FOG_LERP_S(atmosFogHazeStrength);
    FOG_LERP_S(atmosFogHazeSpread);
    FOG_LERP_S(atmosFogInScatterStrength);
    FOG_LERP_S(atmosFogExtinctionStrength);
    FOG_LERP_S(atmosFogStartDistance);
    FOG_LERP_S(atmosFogDistanceScale);
    FOG_LERP_S(atmosFogSkyDistance);
    FOG_LERP_S(atmosFogSkyFalloffStartAngle);
    FOG_LERP_S(atmosFogSkyFalloffAngleRange);
    FOG_LERP_S(atmosFogHeightFogHalfPlaneDistance);
    FOG_LERP_S(atmosFogHeightFogBaseHeight);
    out->transitiontime = 0.0f;
    return;
  }
  if (!a->atmosFogEnabled && !b->atmosFogEnabled) {
    I_strncpy(out->name, "__blend", sizeof(out->name));
    FOG_LERP_S(red);
    FOG_LERP_S(green);
    FOG_LERP_S(blue);
    FOG_LERP_S(sunRed);
    FOG_LERP_S(sunGreen);
    FOG_LERP_S(sunBlue);
    FOG_LERP_S(HDRColorIntensity);
    FOG_LERP_S(HDRSunColorIntensity);
    FOG_LERP_S(maxopacity);
    FOG_LERP_S(halfwaydist);
    FOG_LERP_S(normalfogscale);
    FOG_LERP_S(startdist);
    FOG_LERP_S(sunbeginfadeangle);
    FOG_LERP_S(sunendfadeangle);
    FOG_LERP_S(skyFogIntensity);
    FOG_LERP_S(skyFogMinAngle);
    FOG_LERP_S(skyFogMaxAngle);
    FOG_LERP_S(heightFogBaseHeight);
    FOG_LERP_S(heightFogHalfPlaneDistance);
#undef FOG_LERP_S
    for (int i = 0; i < 3; i++) out->sundir[i] = lerpT(a->sundir[i], b->sundir[i]);
    // A record without sun fog carries the neutral white sun from FixUp, so the sun fades from or
    // to that when only one side has it.
    out->sunfogenabled = a->sunfogenabled || b->sunfogenabled;
    out->hdrOverride = CG_VISION_SET_FOG_NONE;
    out->transitiontime = 0.0f;
    return;
  }
  // Classic fog one side, atmospheric the other: the nearer record, its fog thinned to nothing
  // at the halfway point.
  *out = t < 0.5f ? *a : *b;
  // Runs from 1 at either end to 0 at t = 0.5, where the copied record switches from a to b; at t
  // = 0.25 it is 0.5. Both kinds of fog are at their thinnest there, which hides the switch.
  const float d = fabsf(t - 0.5f) * 2.0f;
  if (out->atmosFogEnabled) {
    out->atmosFogExtinctionStrength = d * out->atmosFogExtinctionStrength;
  } else {
    // Classic fog thins by pushing its halfway distance out: 1000 becomes about 5e9 at d = 0.5 and
    // 1e10 at d = 0.
    out->halfwaydist = d * out->halfwaydist + (1.0f - d) * 1e10f;
  }
  out->transitiontime = 0.0f;
}
