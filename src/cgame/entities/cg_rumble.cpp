/*
 * Turns named rumble assets into levels for the two gamepad motors of each local client.
 * Registration reads the names from the configstrings and parses their info and graph files into
 * that client's RumbleState; playing a rumble then fills an active slot that points at the parsed
 * info. Each update drops or restarts the slots that have run out, then mixes the rest by age,
 * strength and distance to the listener. Registration must come before playing, and the listener
 * should be set before the update that measures from it. Rumble events are mapped onto the same
 * play and stop calls.
 */
#include "cgame/entities/cg_rumble.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "core/input/gamepad.h"
#include "core/math/math_interp.h"
#include "core/platform/com_error.h"
#include "core/text/field_table.h"
#include "core/text/info_string.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

namespace {

constexpr uint8_t RUMBLE_PM_FROZEN = 5;  // movement type in which nothing rumbles

// One state per local client. Its active slots point into its own infos, and those into its own
// graphs, so a state copied elsewhere would still refer to this array.
RumbleState s_rumble[CG_MAX_LOCAL_CLIENTS];

// The keyed fields of a rumble info file, parsed into this record before they are committed.
struct RumbleInfoFields {
  // Multiplied by 1000 when committed, because slot ages are differences of the client's time in
  // milliseconds: 0.5 here becomes 500 in RumbleInfo.
  float duration;  // seconds
  // Distance from the listener beyond which a broadcast rumble is not felt; 0 is refused together
  // with broadcast, as the falloff divides by it.
  float range;
  int32_t fadeWithDistance;
  // Nonzero lets the rumble be felt by distance from its source; zero limits it to the local
  // player's own entity.
  int32_t broadcast;
};

FieldDef s_rumbleFields[] = {
    {"duration", offsetof(RumbleInfoFields, duration), FIELD_TYPE_FLOAT, 0},
    {"range", offsetof(RumbleInfoFields, range), FIELD_TYPE_FLOAT, 0},
    {"fadeWithDistance", offsetof(RumbleInfoFields, fadeWithDistance), FIELD_TYPE_INT, 0},
    {"broadcast", offsetof(RumbleInfoFields, broadcast), FIELD_TYPE_INT, 0},
};

// A parse session closed however the parse leaves.
struct RumbleParseSession {
  explicit RumbleParseSession(const char* name) { Com_BeginParseSession(name); }
  ~RumbleParseSession() { Com_EndParseSession(); }
  RumbleParseSession(const RumbleParseSession&) = delete;
  RumbleParseSession& operator=(const RumbleParseSession&) = delete;
};

// The null info hides the slot from mixing, expiry and matching, and the start time of -1 makes it
// free for CG_AllocActiveRumble, which takes any slot whose start time is 0 or less. A slot zeroed
// by registration is free by the same test.
void CG_ClearActiveRumble(ActiveRumble* slot) {
  slot->info = nullptr;
  slot->kind = RUMBLE_KIND_NONE;
  slot->startTime = -1;
}

const PlayerState* CG_RumblePlayerState(int localClientNum) { return CG_PredictedPlayerState(localClientNum); }

int CG_RumbleLocalEntity(int localClientNum) {
  const PlayerState* ps = CG_RumblePlayerState(localClientNum);
  return ps ? ps->clientNum : -1;
}

// Following another player or frozen: the motors belong to nobody.
bool CG_RumbleSuppressed(int localClientNum) {
  const PlayerState* ps = CG_RumblePlayerState(localClientNum);
  if (ps && ps->pm_type == RUMBLE_PM_FROZEN) return true;
  return CG_GetFollowedClient(localClientNum) >= 0;
}

// Gives null for an entity that exists but lacks the valid flag, so the callers treat it like a
// missing one.
const ClientEntity* CG_CurrentRumbleEntity(int localClientNum, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  return cent && (cent->flags & CG_CENT_VALID) ? cent : nullptr;
}

bool CG_IsRumbleCharacter(int localClientNum, int entityNum) {
  const ClientEntity* cent = CG_CurrentRumbleEntity(localClientNum, entityNum);
  return cent && (cent->currentState.eType == ET_PLAYER || cent->currentState.eType == ET_AGENT);
}

// The local player's flags come from the predicted state, every other entity's from its snapshot.
bool CG_EntityKeepsLoopRumble(int localClientNum, int entityNum) {
  const ClientEntity* cent = CG_CurrentRumbleEntity(localClientNum, entityNum);
  // An entity that is no longer valid counts as having dropped the flag, which makes
  // CG_ExpireRumbles end its loop.
  if (!cent) return false;
  const PlayerState* ps = CG_RumblePlayerState(localClientNum);
  const int32_t flags = ps && entityNum == ps->clientNum ? ps->eFlags : cent->currentState.eFlags;
  return (static_cast<uint32_t>(flags) & RUMBLE_ENTITY_LOOP_FLAG) != 0;
}

// Searches from 1 so that 0 can mean "not found". The result is also the index into
// RumbleState::infos, and the comparison is case-sensitive.
int CG_FindRumbleConfigstring(const char* name) {
  for (int k = 1; k < RUMBLE_INFO_COUNT; k++) {
    if (strcmp(CL_ConfigstringText(CG_CS_RUMBLES + k), name) == 0) return k;
  }
  return 0;
}

// The scan stops at the first graph without knots. That works because graphs are filled from the
// front and a failed load leaves its entry free, so no used graph lies behind a free one.
int CG_FindUsedRumbleGraph(const RumbleGraph* graphs, const char* name) {
  for (int i = 0; i < RUMBLE_GRAPH_COUNT && graphs[i].knotCount; i++) {
    if (I_stricmp(graphs[i].name, name) == 0) return i;
  }
  return -1;
}

RumbleGraph* CG_FirstFreeRumbleGraph(RumbleGraph* graphs) {
  for (int i = 0; i < RUMBLE_GRAPH_COUNT; i++) {
    if (!graphs[i].knotCount) return &graphs[i];
  }
  Com_Error(ERR_DROP, "No more room to allocate anymore rumble graphs");
  return nullptr;
}

// A graph that loaded no knots stays free for the next graph, so nothing links to it.
const RumbleGraph* CG_LoadRumbleGraph(RumbleGraph* graphs, const char* name) {
  RumbleGraph* graph = CG_FirstFreeRumbleGraph(graphs);
  CG_ParseRumbleGraph(graph, name);
  return graph->knotCount ? graph : nullptr;
}

float CG_RumbleCurveValue(const RumbleGraph* graph, float t) {
  if (!graph) return 0.0f;
  return Math_EvalPiecewiseLinear(graph->knotCount, graph->knots, t);
}

float CG_Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// The slot's kind decides which member of target is read. An entity's current lerpOrigin is
// fetched at each mix, so the source moves with the entity, while a position slot stays where it
// was played.
const float* CG_RumbleSlotPosition(int localClientNum, const ActiveRumble& slot) {
  if (slot.kind == RUMBLE_KIND_POSITION) return slot.target.pos;
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, slot.target.entityNum);
  return cent ? cent->lerpOrigin : nullptr;
}

// The mixing step: the strongest value of each curve over the audible slots goes to its motor.
void CG_MixRumbles(int localClientNum) {
  RumbleState* st = &s_rumble[localClientNum];
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClientNum);
  const int localEntity = CG_RumbleLocalEntity(localClientNum);
  // The motors are judged separately, so the low level may come from one rumble and the high level
  // from another. Starting at -1 lets a curve value of 0 count as a result.
  float bestLow = -1.0f, bestHigh = -1.0f;
  bool audible = false;
  for (const ActiveRumble& slot : st->activeRumbles) {
    const RumbleInfo* info = slot.info;
    if (!info) continue;
    // A duration of 0 would divide by zero: such a rumble is at its end at once.
    const float t = info->duration > 0.0f
                        ? CG_Clamp01(static_cast<float>(cg->time - slot.startTime) / info->duration)
                        : 1.0f;
    float falloff = 1.0f;
    // A broadcast rumble is felt by distance from the listener, whoever it plays on. Any other one
    // is skipped unless it plays on the local player's entity.
    if (info->broadcast) {
      const float* at = CG_RumbleSlotPosition(localClientNum, slot);
      if (!at) continue;
      const float dx = at[0] - st->listenerOrigin[0], dy = at[1] - st->listenerOrigin[1];
      const float dz = at[2] - st->listenerOrigin[2];
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d > info->range) continue;
      // Linear falloff: at distance 100 with a range of 400 the factor is 1 - 0.25 = 0.75, and at
      // the full range it is 0. Without fadeWithDistance the rumble keeps full strength up to the
      // range.
      if (info->fadeWithDistance) falloff = 1.0f - CG_Clamp01(d / info->range);
    } else if (slot.kind == RUMBLE_KIND_ENTITY && slot.target.entityNum != localEntity) {
      continue;
    }
    // Strength is stored as 0 to 255. A stored 127 with a falloff of 0.75 scales both curves by
    // about 0.37.
    const float s = static_cast<float>(slot.strength) / 255.0f * falloff;
    const float low = CG_RumbleCurveValue(info->lowRumbleGraph, t) * s;
    const float high = CG_RumbleCurveValue(info->highRumbleGraph, t) * s;
    if (low > bestLow) bestLow = low;
    if (high > bestHigh) bestHigh = high;
    audible = true;
  }
  const int controller = CL_GetLocalClientControllerIndex(localClientNum);
  // A curve without two knots gives -1, which the device conversion would wrap: each motor is
  // held to 0..1.
  Gamepad_SetLeftMotor(controller, audible ? CG_Clamp01(bestLow) : 0.0f);
  Gamepad_SetRightMotor(controller, audible ? CG_Clamp01(bestHigh) : 0.0f);
}

// Finds the slot that a repeated play should reuse instead of taking a second one. Info, loop
// state, kind and target must all agree, and positions must be exactly equal. Position is read for
// position rumbles alone, so entity callers may pass null.
ActiveRumble* CG_FindPlayingRumble(RumbleState* st, const RumbleInfo* info, bool loop, RumbleKind kind,
                                   int entityNum, const float* position) {
  for (ActiveRumble& slot : st->activeRumbles) {
    if (slot.info != info || (slot.loop != 0) != loop || slot.kind != kind) continue;
    if (kind == RUMBLE_KIND_ENTITY && slot.target.entityNum != entityNum) continue;
    if (kind == RUMBLE_KIND_POSITION &&
        (slot.target.pos[0] != position[0] || slot.target.pos[1] != position[1] || slot.target.pos[2] != position[2]))
      continue;
    return &slot;
  }
  return nullptr;
}

// Takes the first free slot, else evicts the one-shot rumble that is furthest through its
// duration: 400 of 500 ms (0.8) goes before 600 of 2000 ms (0.3). Loops and rumbles on the local
// player are spared; if nothing else is left, slot 0 is given up. The slot is returned with its
// old contents, so the caller must fill it.
ActiveRumble* CG_AllocActiveRumble(int localClientNum, RumbleState* st) {
  for (ActiveRumble& slot : st->activeRumbles) {
    if (slot.startTime <= 0) return &slot;
  }
  const int32_t now = CG_GetLocalClientGlobals(localClientNum)->time;
  const int localEntity = CG_RumbleLocalEntity(localClientNum);
  ActiveRumble* best = nullptr;
  float bestFraction = 0.0f;
  for (ActiveRumble& slot : st->activeRumbles) {
    if (slot.loop || !slot.info) continue;
    if (slot.kind == RUMBLE_KIND_ENTITY && slot.target.entityNum == localEntity) continue;
    const float fraction = slot.info->duration > 0.0f
                               ? static_cast<float>(now - slot.startTime) / slot.info->duration
                               : 1.0f;
    if (!best || fraction > bestFraction) {
      best = &slot;
      bestFraction = fraction;
    }
  }
  return best ? best : &st->activeRumbles[0];
}

}  // namespace

RumbleState* CG_GetRumbleState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_rumble[localClientNum] : nullptr;
}

// ---- registration and files ----

bool CG_ParseRumbleGraphKnots(RumbleGraph* graph, const char* text, const char* fileName) {
  RumbleParseSession session(fileName);
  const char* cursor = text;
  const int count = atoi(Com_ParseToken(&cursor));
  if (count > RUMBLE_GRAPH_MAX_KNOTS) Com_Error(ERR_DROP, "\"%s\" has too many graph knots", fileName);
  if (count < 0) Com_Error(ERR_DROP, "\"%s\" has negative graph knots", fileName);
  // Set before the knots are read, so on a false return it claims more knots than were stored and
  // the caller has to reset it.
  graph->knotCount = static_cast<uint16_t>(count);
  int read = 0;
  while (read < count) {
    const char* token = Com_ParseToken(&cursor);
    // An empty token or a closing brace ends the list early. A file that announces 3 knots but
    // holds two pairs stops with read at 2, and the function returns false.
    if (!token[0] || strcmp(token, "}") == 0) break;
    const float x = static_cast<float>(atof(token));
    token = Com_ParseToken(&cursor);
    if (!token[0] || strcmp(token, "}") == 0) break;
    graph->knots[read][0] = x;
    graph->knots[read][1] = static_cast<float>(atof(token));
    read++;
  }
  return read == count;
}

void CG_ParseRumbleGraph(RumbleGraph* graph, const char* name) {
  char buffer[COM_TYPED_RAWFILE_SIZE];
  // The prefix "rumble/" takes 7 characters and the terminator 1, so a name of up to
  // RUMBLE_NAME_SIZE characters fits; a longer one is cut.
  char path[RUMBLE_NAME_SIZE + 8];
  snprintf(path, sizeof(path), "rumble/%s", name);
  const char* text = Com_LoadTypedRawFileChecked(path, "rumble graph file", "RUMBLEGRAPHFILE", buffer);
  graph->knotCount = 0;
  if (!CG_ParseRumbleGraphKnots(graph, text, path)) {
    // A graph that announced more knots than it holds is no graph: its entry stays free.
    graph->knotCount = 0;
    Com_Error(ERR_DROP, "\"%s\" Error in parsing a rumble graph file", path);
  }
  I_strncpy(graph->name, name, sizeof(graph->name));
}

// Links both motors' curves, reusing graphs already loaded under the same name with case ignored.
// An empty name leaves its pointer null, which CG_RumbleCurveValue evaluates as 0. Both lookups
// run before either load, so a name shared by the two motors is missing from both and needs the
// comparison below.
void CG_FindRumbleGraphs(RumbleGraph* graphs, RumbleInfo* info, const char* highName, const char* lowName) {
  info->highRumbleGraph = nullptr;
  info->lowRumbleGraph = nullptr;
  const int high = highName[0] ? CG_FindUsedRumbleGraph(graphs, highName) : -1;
  const int low = lowName[0] ? CG_FindUsedRumbleGraph(graphs, lowName) : -1;
  if (high >= 0) info->highRumbleGraph = &graphs[high];
  if (low >= 0) info->lowRumbleGraph = &graphs[low];
  if (highName[0] && high < 0) info->highRumbleGraph = CG_LoadRumbleGraph(graphs, highName);
  if (lowName[0] && low < 0) {
    // One file named for both motors is loaded once.
    info->lowRumbleGraph = I_stricmp(lowName, highName) == 0 ? info->highRumbleGraph : CG_LoadRumbleGraph(graphs, lowName);
  }
}

bool CG_ParseRumbleInfo(RumbleGraph* graphs, RumbleInfo* info, const char* name, int configstringIndex) {
  char buffer[COM_TYPED_RAWFILE_SIZE];
  char path[RUMBLE_NAME_SIZE + 8];
  snprintf(path, sizeof(path), "rumble/%s", name);
  const char* text = Com_LoadTypedRawFileChecked(path, "rumble info file", "RUMBLE", buffer);
  char highName[RUMBLE_NAME_SIZE], lowName[RUMBLE_NAME_SIZE];
  I_strncpy(highName, Info_ValueForKey(text, RUMBLE_KEY_HIGH_GRAPH), sizeof(highName));
  I_strncpy(lowName, Info_ValueForKey(text, RUMBLE_KEY_LOW_GRAPH), sizeof(lowName));
  // The fields are parsed before any graph is loaded, so a false return leaves both the graph
  // table and the caller's info untouched.
  RumbleInfoFields fields{};
  if (!Com_ParseFieldsIntoStruct(&fields, s_rumbleFields, sizeof(s_rumbleFields) / sizeof(s_rumbleFields[0]), text,
                                 0, nullptr, nullptr))
    return false;
  if (fields.broadcast && fields.range == 0.0f) {
    Com_Error(ERR_DROP, "Rumble info file [%s] cannot have broadcast set to true and range set to 0\n", name);
  }
  RumbleInfo filled{};
  filled.range = fields.range;
  filled.fadeWithDistance = fields.fadeWithDistance;
  filled.broadcast = fields.broadcast;
  CG_FindRumbleGraphs(graphs, &filled, highName, lowName);
  filled.duration = fields.duration * 1000.0f;
  // Being nonzero, this index also marks the info as loaded; CG_PlayRumble tests it. It leads back
  // to the name when a rumble is stopped by name.
  filled.rumbleNameIndex = configstringIndex;
  *info = filled;
  return true;
}

void CG_RegisterRumbles(int localClientNum) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st) return;
  // Infos, graphs and active slots are cleared together, since they point into one another;
  // rumbles that were playing are forgotten.
  memset(st, 0, sizeof(*st));
  for (int k = 1; k < RUMBLE_INFO_COUNT; k++) {
    const char* name = CL_ConfigstringText(CG_CS_RUMBLES + k);
    if (!name[0]) continue;
    // The info goes to the same index k as its configstring, which is what lets CG_PlayRumble turn
    // a name lookup directly into an info.
    if (!CG_ParseRumbleInfo(st->graphs, &st->infos[k], name, CG_CS_RUMBLES + k)) {
      Com_Error(ERR_DROP, "couldn't register rumble '%s' -- see console\n", name);
    }
  }
}

// ---- playing ----

void CG_PlayRumble(int localClientNum, const char* name, bool loop, RumbleKind kind, int entityNum,
                   const float* position, float strength, bool strengthOnly) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st || !name) return;
  const int k = CG_FindRumbleConfigstring(name);
  if (!k) Com_Error(ERR_DROP, "Could not play rumble asset '%s' because it was not registered and loaded.", name);
  const RumbleInfo* info = &st->infos[k];
  // A name can stand in the configstrings while its info is still zeroed, for example when it was
  // added after registration ran.
  if (!info->rumbleNameIndex) {
    Com_Error(ERR_DROP,
              "Could not play rumble '%s' because it was not registered and loaded.  Make sure to "
              "\"precacheRumble\" before playing from script.",
              name);
  }
  ActiveRumble* slot = CG_FindPlayingRumble(st, info, loop, kind, entityNum, position);
  const bool found = slot != nullptr;
  if (!slot) slot = CG_AllocActiveRumble(localClientNum, st);
  // A new slot, or a replay without strengthOnly, is filled and started from now. With
  // strengthOnly a rumble that already plays keeps its start time, so repeated calls change its
  // strength without holding its curve at the beginning.
  if (!found || !strengthOnly) {
    if (kind == RUMBLE_KIND_ENTITY) {
      // The refusals here and for positions come before anything is written, so the slot that was
      // picked keeps its old rumble. Without broadcast, a rumble needs a valid player or agent as
      // its target, and a bare position is not enough.
      if (!info->broadcast && !CG_IsRumbleCharacter(localClientNum, entityNum)) return;
      slot->target.entityNum = static_cast<int16_t>(entityNum);
    } else {
      if (!info->broadcast) return;
      memcpy(slot->target.pos, position, sizeof(slot->target.pos));
    }
    slot->kind = kind;
    slot->startTime = CG_GetLocalClientGlobals(localClientNum)->time;
    slot->info = info;
    slot->loop = loop ? 1 : 0;
  }
  // Written as a negated range test so that NaN, which fails both comparisons, also becomes 1.
  // Afterwards 0.25 is stored as 63, the fraction of 63.75 being cut.
  if (!(strength >= 0.0f && strength <= 1.0f)) strength = 1.0f;
  slot->strength = static_cast<int32_t>(strength * 255.0f);
  // Mixing at once makes the rumble felt before the next update. While rumbles are suppressed the
  // slot is still filled, but the motors are left alone.
  if (!CG_RumbleSuppressed(localClientNum)) CG_MixRumbles(localClientNum);
}

void CG_PlayLoopRumbleOnEntity(int localClientNum, const char* name, int entityNum) {
  CG_PlayRumble(localClientNum, name, true, RUMBLE_KIND_ENTITY, entityNum, nullptr, 1.0f, false);
}
void CG_PlayLoopRumbleAtPosition(int localClientNum, const char* name, const float* position) {
  CG_PlayRumble(localClientNum, name, true, RUMBLE_KIND_POSITION, 0, position, 1.0f, false);
}
void CG_PlayRumbleOnPlayer(int localClientNum, const char* name) {
  CG_PlayRumble(localClientNum, name, false, RUMBLE_KIND_ENTITY, CG_RumbleLocalEntity(localClientNum), nullptr, 1.0f,
                false);
}
// Unlike CG_PlayRumbleOnPlayer, a name missing from the configstrings is ignored here instead of
// raising an error.
void CG_PlayRegisteredRumbleOnPlayer(int localClientNum, const char* name) {
  if (!name || !CG_FindRumbleConfigstring(name)) return;
  CG_PlayRumbleOnPlayer(localClientNum, name);
}
// Meant for repeated calls: strengthOnly is set, so a rumble still playing has its strength
// changed and is not restarted.
void CG_PlayScaledRumbleOnPlayer(int localClientNum, const char* name, float strength) {
  CG_PlayRumble(localClientNum, name, false, RUMBLE_KIND_ENTITY, CG_RumbleLocalEntity(localClientNum), nullptr,
                strength, true);
}
void CG_PlayRumbleOnEntity(int localClientNum, const char* name, int entityNum) {
  CG_PlayRumble(localClientNum, name, false, RUMBLE_KIND_ENTITY, entityNum, nullptr, 1.0f, false);
}
void CG_PlayRumbleAtPosition(int localClientNum, const char* name, const float* position) {
  CG_PlayRumble(localClientNum, name, false, RUMBLE_KIND_POSITION, 0, position, 1.0f, false);
}

// ---- control ----

void CG_StopRumbleOnEntity(int localClientNum, int entityNum, const char* name) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st || !name) return;
  for (ActiveRumble& slot : st->activeRumbles) {
    if (slot.startTime <= 0 || slot.kind != RUMBLE_KIND_ENTITY || slot.target.entityNum != entityNum || !slot.info)
      continue;
    // The slot holds no name of its own, so it is compared through the configstring its info came
    // from. The first match is cleared and the search ends. The motors keep their levels until the
    // next mix.
    if (strcmp(CL_ConfigstringText(slot.info->rumbleNameIndex), name) != 0) continue;
    CG_ClearActiveRumble(&slot);
    return;
  }
}

void CG_StopAllRumbles(int localClientNum) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st) return;
  for (ActiveRumble& slot : st->activeRumbles) CG_ClearActiveRumble(&slot);
  // The vibration is stopped directly, because clearing the slots does not reach the motors until
  // a mix runs.
  Gamepad_StopVibration(CL_GetLocalClientControllerIndex(localClientNum), true);
}

void CG_SetRumbleListener(int localClientNum, int entityNum, const float* origin) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st) return;
  st->listenerEntity = entityNum;
  memcpy(st->listenerOrigin, origin, sizeof(st->listenerOrigin));
}

// Expects a valid client number, which CG_UpdateRumble has checked. One-shots are cleared once
// their duration has passed; a loop starts over from the present time. A rumble started at 1000
// with duration 500 ends at time 1500.
void CG_ExpireRumbles(int localClientNum) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  const int32_t now = CG_GetLocalClientGlobals(localClientNum)->time;
  for (ActiveRumble& slot : st->activeRumbles) {
    if (!slot.info) continue;
    const float end = static_cast<float>(slot.startTime) + slot.info->duration;
    const bool ended = static_cast<float>(now) >= end;
    if (slot.loop && slot.kind == RUMBLE_KIND_ENTITY) {
      // A loop on an entity lives by the entity's loop flag, so it ends as soon as the flag is
      // gone, even in the middle of its curve.
      if (!CG_EntityKeepsLoopRumble(localClientNum, slot.target.entityNum)) {
        CG_ClearActiveRumble(&slot);
      } else if (ended) {
        slot.startTime = now;
      }
    } else if (ended) {
      if (slot.loop) {
        slot.startTime = now;
      } else {
        CG_ClearActiveRumble(&slot);
      }
    }
  }
}

void CG_UpdateRumble(int localClientNum) {
  RumbleState* st = CG_GetRumbleState(localClientNum);
  if (!st) return;
  if (CG_RumbleSuppressed(localClientNum)) {
    for (ActiveRumble& slot : st->activeRumbles) {
      if (slot.startTime < 1) break;
      CG_ClearActiveRumble(&slot);
    }
    // No mix runs on this path, so the motors are zeroed here; otherwise they would hold the last
    // mixed level.
    const int controller = CL_GetLocalClientControllerIndex(localClientNum);
    Gamepad_SetLeftMotor(controller, 0.0f);
    Gamepad_SetRightMotor(controller, 0.0f);
    return;
  }
  // Expiry goes first so that a finished one-shot adds nothing to this mix and a restarted loop is
  // read from the start of its curve.
  CG_ExpireRumbles(localClientNum);
  CG_MixRumbles(localClientNum);
}

void CG_RumbleEvent(int localClientNum, ClientEntity* cent, int event, const char* rumble) {
  if (!cent) return;
  // Handled before the name is looked up, as this event needs none and its parameter may hold no
  // rumble index.
  if (event == EV_STOP_ALL_RUMBLES) {
    CG_StopAllRumbles(localClientNum);
    return;
  }
  const char* name = rumble;
  if (!name) {
    // The parameter comes from the server: only the rumble configstrings are looked at.
    const uint32_t parm = cent->eventParm;
    // Index 0 is refused because the registered rumbles begin at 1. As an unsigned value, a
    // negative parameter becomes large and fails the upper bound.
    if (parm < 1 || parm >= static_cast<uint32_t>(RUMBLE_INFO_COUNT)) return;
    name = CL_ConfigstringText(CG_CS_RUMBLES + static_cast<int>(parm));
  }
  const int number = cent->currentState.number;
  switch (event) {
    case EV_PLAY_RUMBLE_ON_ENT: CG_PlayRumbleOnEntity(localClientNum, name, number); break;
    case EV_PLAY_RUMBLE_ON_POS: CG_PlayRumbleAtPosition(localClientNum, name, cent->lerpOrigin); break;
    case EV_PLAY_RUMBLELOOP_ON_ENT: CG_PlayLoopRumbleOnEntity(localClientNum, name, number); break;
    case EV_PLAY_RUMBLELOOP_ON_POS: CG_PlayLoopRumbleAtPosition(localClientNum, name, cent->lerpOrigin); break;
    case EV_STOP_RUMBLE: CG_StopRumbleOnEntity(localClientNum, number, name); break;
    default: break;
  }
}
