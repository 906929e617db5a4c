/*
 * Plays layered background sound: named components are read from sound tables, grouped into
 * ambiences, and run by emitters placed in the world or by instances that follow the listener.
 * Each frame SND_UpdateAmbience first walks the instances, which take sound records from a fixed
 * pool for loops and timed one-shots, then the active records, which get their weight or finish
 * fading. Stopping an instance detaches its playing records so that they fade without it. All
 * state is in s_amb; SND_InitAmbience must have filled the free list before a record can be taken,
 * and components must be read before the ambiences that name them.
 */
#include "sound/env/snd_ambience.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/math/math_random.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_helpers.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

// Compared with the running component or ambience count, so it caps the entries held over all
// sections together, not the rows of one section.
constexpr int kSectionRowMax = 64;

// Ambiences refer to components by index, instances to ambiences by pointer, and sounds to their
// instance and component state by pointer. These links hold only while the arrays stay put, so the
// whole struct is reset at once.
struct SndAmbienceGlobals {
  SndAmbientComponent components[SND_MAX_AMBIENT_COMPONENTS];
  int componentCount;
  SndAmbience ambiences[SND_MAX_AMBIENCES];
  int ambienceCount;
  SndAmbientInstance emitters[SND_MAX_AMBIENT_EMITTERS];
  SndAmbientInstance listeners[SND_MAX_LISTENER_AMBIENCES];
  SndAmbientSound sounds[SND_MAX_AMBIENT_SOUNDS];
  // Once initialised, each record is on exactly one of the two lists, and inUse tells which: set
  // on the active list, clear on the free one.
  SndAmbientSound* freeList;
  SndAmbientSound* activeList;
  bool defaultsLoaded;  // until the tables are cleared
} s_amb;

// ---- records ----

void SND_UnlinkSound(SndAmbientSound* s) {
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  if (s_amb.activeList == s) s_amb.activeList = s->next;
  if (s_amb.freeList == s) s_amb.freeList = s->next;
  s->prev = s->next = nullptr;
}

// Overwrites both links, so the record must already be off its old list.
void SND_PushSound(SndAmbientSound** head, SndAmbientSound* s) {
  s->prev = nullptr;
  s->next = *head;
  if (*head) (*head)->prev = s;
  *head = s;
}

void SND_FreeAmbientSound(SndAmbientSound* s) {
  // Makes a second free harmless. The end notification and the code that stopped the sound may
  // both get here for the same record, and pushing it twice would corrupt the free list.
  if (!s->inUse) return;
  // Only a loop is stored in its component state. A one-shot also points at the state but never
  // matches here, so several one-shots of one component can overlap.
  if (s->componentState && s->componentState->sound == s) s->componentState->sound = nullptr;
  const uint32_t entity = s->entityNumber;
  SndAmbientSound* prev = s->prev;
  SndAmbientSound* next = s->next;
  *s = SndAmbientSound{};
  s->entityNumber = entity;
  s->voice = -1;
  // The links outlive the reset just long enough for SND_UnlinkSound to join the neighbours;
  // without them the rest of the active list would be lost.
  s->prev = prev;
  s->next = next;
  SND_UnlinkSound(s);
  SND_PushSound(&s_amb.freeList, s);
}

SndAmbientSound* SND_TakeAmbientSound(SndAmbientInstance* inst, SndAmbientComponentState* cs, const SndAlias* alias,
                                      const float position[3]) {
  // An empty pool returns null, and the callers then play nothing: a loop tries again at its next
  // update, a one-shot after its next interval.
  SndAmbientSound* s = s_amb.freeList;
  if (!s) return nullptr;
  SND_UnlinkSound(s);
  SND_PushSound(&s_amb.activeList, s);
  s->inUse = 1;
  s->fadeOutMs = 0;
  s->instance = inst;
  s->componentState = cs;
  s->alias = alias;
  std::memcpy(s->position, position, sizeof(s->position));
  return s;
}

// ---- instances ----

int32_t SND_DrawDelay(uint32_t lo, uint32_t hi) {
  // The casts keep their value because SND_CellMs caps table times at INT32_MAX.
  return Math_RandomIntRange(static_cast<int32_t>(lo), static_cast<int32_t>(hi));
}

// Gives each component its own wait, so the one-shots of an ambience need not start together.
// Loops never read the countdown and start at their first update.
void SND_DrawFirstDelays(SndAmbientInstance* inst) {
  for (uint32_t c = 0; c < inst->ambience->componentCount; c++) {
    const SndAmbientComponent& comp = s_amb.components[inst->ambience->components[c]];
    inst->components[c].countdown = SND_DrawDelay(comp.firstDelayMin, comp.firstDelayMax);
  }
}

// A non-zero world means a fixed place with a radius; 0 means the instance follows the listener.
// The caller fills in position, radius, key or weight afterwards.
void SND_StartInstance(SndAmbientInstance* inst, SndAmbience* ambience, uint32_t world) {
  inst->state = SND_AMBIENT_ACTIVE;
  inst->ambience = ambience;
  inst->world = world;
  for (SndAmbientComponentState& cs : inst->components) cs = {};
  SND_DrawFirstDelays(inst);
}

void SND_ClearInstance(SndAmbientInstance* inst) {
  // Must come before the reset: the active records still point at this instance, and this call
  // detaches or frees them before the slot can be used again.
  SND_StopInstanceSounds(inst);
  if (inst->key) SL_RemoveRefToString(inst->key);
  *inst = SndAmbientInstance{};
  inst->weight = 1.0f;
}

SndAmbience* SND_FindAmbience(uint32_t name) {
  for (int i = 0; i < s_amb.ambienceCount; i++)
    if (s_amb.ambiences[i].name == name) return &s_amb.ambiences[i];
  return nullptr;
}

// ---- per frame ----

void SND_PlayAmbientSound(SndAmbientSound* s, bool fresh, bool looping) {
  int voice = -1;
  const int32_t id = SND_PlayEntSoundAlias(s->alias, s->entityNumber, s->position, 0, 1, 0, nullptr, &voice);
  if (id < 0) {
    SND_FreeAmbientSound(s);
    return;
  }
  s->voice = voice;
  if (looping) {
    // Only the first call sets up the fade-in; repeating it at each renewal would hold the loop at
    // silence.
    if (!fresh) return;
    SND_SetEntVolumeScale(s->entityNumber, 0.0f, 0);
    if (voice >= 0) SND_FadeVoiceVolume(voice, 0.0f, 0);
    SND_SetEntVolumeScale(s->entityNumber, 1.0f, SND_AMBIENT_FADE_MS);
    return;
  }
  // The entity number stays with the record, so an earlier fade-out may have left its scale at 0.
  // It is put back to 1 at once.
  SND_SetEntVolumeScale(s->entityNumber, 1.0f, 0);
  // The record's address travels with the notification and comes back to SND_OnAmbientSoundEnded,
  // which frees the record. Loops ask for none; they are freed on a failed start or after their
  // fade-out.
  SND_AddVoiceNotification(id, reinterpret_cast<uintptr_t>(s), SND_NOTIFY_AMBIENT_ENDED);
}

void SND_UpdateLoopingComponent(SndAmbientInstance* inst, SndAmbientComponentState* cs, const SndAlias* alias,
                                const float listener[3]) {
  // A listener loop is moved to the listener at each update, so it stays around the player; an
  // emitter's loop stays at the emitter.
  const float* position = inst->world ? inst->position : listener;
  bool fresh = false;
  if (!cs->sound) {
    cs->sound = SND_TakeAmbientSound(inst, cs, alias, position);
    if (!cs->sound) return;
    fresh = true;
  } else {
    std::memcpy(cs->sound->position, position, sizeof(cs->sound->position));
  }
  SND_PlayAmbientSound(cs->sound, fresh, true);
}

void SND_UpdateOneShotComponent(SndAmbientInstance* inst, SndAmbientComponentState* cs,
                                const SndAmbientComponent& comp, const SndAlias* alias, int msec,
                                const float listener[3]) {
  cs->countdown = cs->countdown > msec ? cs->countdown - msec : 0;
  if (cs->countdown > 0) return;
  // Drawn before the start is tried, so a failed start waits a whole interval instead of trying
  // again every frame.
  cs->countdown = SND_DrawDelay(comp.intervalMin, comp.intervalMax);
  const float distance = Math_RandomFloatRange(comp.distanceMin, comp.distanceMax);
  // With a bearingMax of 0 or less the sound may come from anywhere on the full circle.
  const float bearing = comp.bearingMax > 0.0f ? Math_RandomFloatRange(comp.bearingMin, comp.bearingMax)
                                               : Math_RandomFloatRange(0.0f, 360.0f);
  const float yaw = bearing * (3.14159265f / 180.0f);
  const float* centre = inst->world ? inst->position : listener;
  // The offset is horizontal and the height stays the centre's. With centre (1000, 0, 50), bearing
  // 90 and distance 200 the sound lands at about (1000, 200, 50).
  const float position[3] = {centre[0] + std::cos(yaw) * distance, centre[1] + std::sin(yaw) * distance, centre[2]};
  SndAmbientSound* s = SND_TakeAmbientSound(inst, cs, alias, position);
  if (s) SND_PlayAmbientSound(s, true, false);
}

void SND_UpdateComponent(SndAmbientInstance* inst, int c, int msec, const float listener[3]) {
  const SndAmbientComponent& comp = s_amb.components[inst->ambience->components[c]];
  // An alias is picked from the list at each update, and its looping flag decides which path the
  // component takes. When none is picked, the countdown stands still.
  const SndAlias* alias = SND_PickSoundAlias(comp.aliasList, SND_WORLD_ENTITY);
  if (!alias) return;
  SndAmbientComponentState* cs = &inst->components[c];
  if (alias->flags & SND_ALIAS_LOOPING)
    SND_UpdateLoopingComponent(inst, cs, alias, listener);
  else
    SND_UpdateOneShotComponent(inst, cs, comp, alias, msec, listener);
}

void SND_UpdateInstance(SndAmbientInstance* inst, int msec) {
  if (inst->state == SND_AMBIENT_FREE || !inst->ambience) return;
  if (inst->world) {
    float distSq;
    SND_NearestListener(inst->position, &distSq);
    // Both sides are squared, which saves a root: a radius of 500 is held as 250000.
    if (distSq > inst->radiusSq) {
      // Sounds are stopped only on the crossing out of range. Later frames just return, and the
      // emitter keeps its slot.
      if (inst->state != SND_AMBIENT_DORMANT) {
        inst->state = SND_AMBIENT_DORMANT;
        SND_StopInstanceSounds(inst);
      }
      return;
    }
    if (inst->state == SND_AMBIENT_DORMANT) {
      inst->state = SND_AMBIENT_ACTIVE;
      // Going dormant reset the component states, countdowns included. Without a new draw, the
      // one-shots would all be due at once on coming back into range.
      SND_DrawFirstDelays(inst);
    }
  }
  for (uint32_t c = 0; c < inst->ambience->componentCount; c++)
    SND_UpdateComponent(inst, static_cast<int>(c), msec, g_snd.listener.origin);
}

void SND_UpdateAmbientSound(SndAmbientSound* s, int msec) {
  // A record with an instance is still wanted. Only listener sounds have their scale set here, so
  // that a changed weight reaches sounds already playing.
  if (s->instance) {
    if (!s->instance->world) SND_SetEntVolumeScale(s->entityNumber, s->instance->weight, 1);
    return;
  }
  // Detached records run down on their own clock: 100 ms left at 33 ms a frame goes 67, 34, 1, 0
  // and ends in the fourth frame.
  s->fadeOutMs = s->fadeOutMs > msec ? s->fadeOutMs - msec : 0;
  if (s->fadeOutMs == 0) {
    SND_StopEntSounds(s->entityNumber);
    SND_FreeAmbientSound(s);  // the stop may have freed it through its notification
    return;
  }
  // A loop lasts only while it is renewed, and no instance does that any more, so the fade has to.
  if (s->alias && (s->alias->flags & SND_ALIAS_LOOPING))
    SND_RenewLoopingVoice(s->alias, s->entityNumber, s->position);
}

// ---- sound tables ----

bool SND_SkippedRow(const char* first) { return first[0] == '\0' || first[0] == '#'; }

// Seconds to ms, kept within what a countdown holds: a table's huge or negative times would
// not convert.
uint32_t SND_CellMs(const StringTable* table, int row, int column) {
  const double ms = std::atof(StringTable_GetColumnValueForRow(table, row, column)) * 1000.0;
  // Written as a negated test so that a NaN from atof gives 0 as well. "1.5" becomes 1500 and "-2"
  // becomes 0.
  if (!(ms > 0.0)) return 0;
  return ms >= static_cast<double>(INT32_MAX) ? static_cast<uint32_t>(INT32_MAX) : static_cast<uint32_t>(ms);
}

bool SND_CellEmpty(const StringTable* table, int row, int column) {
  return StringTable_GetColumnValueForRow(table, row, column)[0] == '\0';
}

// Columns: 0 name, 2 alias list, 3 and 4 first delay, 5 and 6 interval, 7 and 8 distance, 9 and 10
// bearing. The checks come before the count is raised, so a rejected row uses no entry and takes
// no string reference.
void SND_ReadComponentRow(const StringTable* table, int row) {
  SndAliasList* list = SND_FindAliasList(StringTable_GetColumnValueForRow(table, row, 2));
  if (!list) return;
  for (int column = 5; column <= 8; column++)
    if (SND_CellEmpty(table, row, column)) return;
  SndAmbientComponent& c = s_amb.components[s_amb.componentCount++];
  c.name = SL_GetString(StringTable_GetColumnValueForRow(table, row, 0), 0);
  c.aliasList = list;
  c.intervalMin = SND_CellMs(table, row, 5);
  c.intervalMax = SND_CellMs(table, row, 6);
  // An empty first delay falls back to the interval on its own side: with column 3 empty and
  // column 5 holding "10", the least first wait is 10000 ms.
  c.firstDelayMin = SND_CellEmpty(table, row, 3) ? c.intervalMin : SND_CellMs(table, row, 3);
  c.firstDelayMax = SND_CellEmpty(table, row, 4) ? c.intervalMax : SND_CellMs(table, row, 4);
  c.distanceMin = SND_CellFloat(table, row, 7);
  c.distanceMax = SND_CellFloat(table, row, 8);
  c.bearingMin = SND_CellFloat(table, row, 9);
  c.bearingMax = SND_CellFloat(table, row, 10);
}

// Ignores case, and the first of several equal names wins.
int SND_FindComponentByName(const char* name) {
  for (int i = 0; i < s_amb.componentCount; i++)
    if (I_stricmp(SL_ConvertToString(s_amb.components[i].name), name) == 0) return i;
  return -1;
}

// Column 1 lists component names split by '+', spaces or tabs. With wind at index 3, rain at 5 and
// no component called fog, "wind+fog rain" gives components {3, 5}. A name listed twice gets two
// entries, each with its own countdown.
void SND_ReadAmbienceRow(const StringTable* table, int row) {
  SndAmbience a{};
  const char* list = StringTable_GetColumnValueForRow(table, row, 1);
  char word[256];
  while (*list && a.componentCount < SND_MAX_AMBIENCE_PARTS) {
    while (*list == '+' || *list == ' ' || *list == '\t') list++;
    int n = 0;
    // The scan runs to the separator even when word is full, so the tail of an overlong name is
    // dropped and not read as another name.
    for (; *list && *list != '+' && *list != ' ' && *list != '\t'; list++)
      if (n < static_cast<int>(sizeof(word)) - 1) word[n++] = *list;
    word[n] = '\0';
    if (n == 0) continue;
    const int found = SND_FindComponentByName(word);
    if (found >= 0) a.components[a.componentCount++] = static_cast<uint32_t>(found);
  }
  // Comes before SL_GetString, so a row without known components leaves no string reference
  // behind.
  if (a.componentCount == 0) return;
  a.name = SL_GetString(StringTable_GetColumnValueForRow(table, row, 0), 0);
  s_amb.ambiences[s_amb.ambienceCount++] = a;
}

// The rows after a keyword up to the next keyword or the end; the row it stopped on.
template <typename ReadRow>
int SND_ReadSection(const StringTable* table, int row, const int* count, ReadRow readRow) {
  for (; row < table->rowCount; row++) {
    const char* first = StringTable_GetColumnValueForRow(table, row, 0);
    if (g_sndClientGame.isSoundTableSection(first) || *count >= kSectionRowMax) break;
    if (!SND_SkippedRow(first)) readRow(table, row);
  }
  return row;
}

int SND_ReadComponentSection(const StringTable* table, int row) {
  return SND_ReadSection(table, row, &s_amb.componentCount, SND_ReadComponentRow);
}

int SND_ReadAmbienceSection(const StringTable* table, int row) {
  return SND_ReadSection(table, row, &s_amb.ambienceCount, SND_ReadAmbienceRow);
}

// Every section that a keyword row starts, read in table order.
void SND_ReadEverySection(const StringTable* table, const char* keyword, int (*read)(const StringTable*, int)) {
  for (int row = 0; row < table->rowCount;) {
    if (I_stricmp(StringTable_GetColumnValueForRow(table, row, 0), keyword) == 0)
      row = read(table, row + 1);
    else
      row++;
  }
}

}  // namespace

// The script strings the tables and keys hold are let go here too, so that a sound restart in a
// level keeps no references of the tables it clears.
void SND_InitAmbience() {
  // A one-shot still playing would free its record through its notification after the records
  // were rebuilt: every record's sounds stop now.
  for (SndAmbientSound& s : s_amb.sounds)
    if (s.inUse) SND_StopEntSounds(s.entityNumber);
  // The references are released while the counts and keys are still there; the reset below wipes
  // them.
  for (int i = 0; i < s_amb.componentCount; i++) SL_RemoveRefToString(s_amb.components[i].name);
  for (int i = 0; i < s_amb.ambienceCount; i++) SL_RemoveRefToString(s_amb.ambiences[i].name);
  for (const SndAmbientInstance& e : s_amb.emitters)
    if (e.key) SL_RemoveRefToString(e.key);
  for (const SndAmbientInstance& l : s_amb.listeners)
    if (l.key) SL_RemoveRefToString(l.key);
  s_amb = SndAmbienceGlobals{};
  for (SndAmbientInstance& e : s_amb.emitters) e.weight = 1.0f;
  for (SndAmbientInstance& l : s_amb.listeners) l.weight = 1.0f;
  // Pushed from last to first, so record 0 is handed out first. Each record gets a fixed entity
  // number of its own, which lets volume and stop calls reach just its sounds.
  for (int i = SND_MAX_AMBIENT_SOUNDS - 1; i >= 0; i--) {
    SndAmbientSound& s = s_amb.sounds[i];
    s.voice = -1;
    s.entityNumber = SND_AMBIENT_FIRST_ENTITY + static_cast<uint32_t>(i);
    SND_PushSound(&s_amb.freeList, &s);
  }
}

// A client game restarted without its shutdown (a fast restart) starts again: the tables it
// loaded then still stand, and reading them twice would fill them with copies.
void SND_LoadDefaultAmbience(int localClient) {
  if (localClient != 0 || s_amb.defaultsLoaded) return;
  const StringTable* table = SND_FindSoundTable(SND_DEFAULTS_TABLE);
  // Returns without setting defaultsLoaded, so a later call can still load the table.
  if (!table) return;
  s_amb.defaultsLoaded = true;
  // Components go first in a pass of their own, because ambience rows turn names into indices as
  // they are read; the sections may then stand in any order in the table.
  SND_ReadEverySection(table, "dynamic_component", SND_ReadComponentSection);
  SND_ReadEverySection(table, "dynamic_ambience_names", SND_ReadAmbienceSection);
}

// Takes the first component section wherever it stands, then the ambience rows from the given row,
// and returns the row it stopped on so that the caller can go on from there. Names may also match
// components loaded earlier, such as the defaults. An unusable table returns row unchanged.
int SND_LoadMapAmbience(const StringTable* table, int row) {
  if (!table || table->columnCount <= 0 || !table->values) return row;
  for (int r = 0; r < table->rowCount; r++) {
    if (I_stricmp(StringTable_GetColumnValueForRow(table, r, 0), "dynamic_component") == 0) {
      SND_ReadComponentSection(table, r + 1);
      break;
    }
  }
  return SND_ReadAmbienceSection(table, row);
}

void SND_ShutdownAmbience(int localClient) {
  if (localClient == 0) SND_InitAmbience();
}

void SND_AddAmbientEmitter(uint32_t ambienceName, const float position[3], float radius, uint32_t key) {
  SndAmbience* ambience = SND_FindAmbience(ambienceName);
  if (!ambience) return;
  // A key in use makes a repeated add do nothing. Key 0 skips the test, so such emitters can be
  // added freely but not removed by key.
  if (key) {
    for (const SndAmbientInstance& e : s_amb.emitters)
      if (e.state != SND_AMBIENT_FREE && e.key == key) return;
  }
  // Takes the first free slot; with all of them taken the request is dropped.
  for (SndAmbientInstance& e : s_amb.emitters) {
    if (e.state != SND_AMBIENT_FREE) continue;
    SND_StartInstance(&e, ambience, 1);
    std::memcpy(e.position, position, sizeof(e.position));
    e.radiusSq = radius * radius;
    e.key = key;
    // The emitter holds its own reference until SND_ClearInstance or SND_InitAmbience releases it,
    // so callers may let theirs go right after the call.
    if (key) SL_AddRefToString(key);
    return;
  }
}

void SND_AddAmbientEmitterByName(const char* ambienceName, const float position[3], float radius, const char* key) {
  const uint32_t name = SL_GetString(ambienceName ? ambienceName : "", 0);
  const uint32_t keyId = key && key[0] ? SL_GetString(key, 0) : 0;
  SND_AddAmbientEmitter(name, position, radius, keyId);
  // Gives back only the reference taken here; an emitter that was added has its own.
  if (keyId) SL_RemoveRefToString(keyId);
  SL_RemoveRefToString(name);
}

void SND_RemoveAmbientEmitter(uint32_t key) {
  if (!key) return;
  for (SndAmbientInstance& e : s_amb.emitters) {
    if (e.state == SND_AMBIENT_FREE || e.key != key) continue;
    SND_ClearInstance(&e);
    return;
  }
}

void SND_StartListenerAmbience(int localClient, uint32_t ambienceName, float weight) {
  if (localClient != 0) return;
  SndAmbience* ambience = SND_FindAmbience(ambienceName);
  if (!ambience) return;
  for (SndAmbientInstance& l : s_amb.listeners) {
    if (l.state != SND_AMBIENT_FREE && l.ambience == ambience) {
      // An ambience already running only takes the new weight. Its countdowns and loops carry on,
      // so calling this repeatedly to blend does not restart it.
      l.weight = weight;
      return;
    }
  }
  for (SndAmbientInstance& l : s_amb.listeners) {
    if (l.state != SND_AMBIENT_FREE) continue;
    SND_StartInstance(&l, ambience, 0);
    l.weight = weight;
    return;
  }
}

void SND_StopListenerAmbience(int localClient, uint32_t ambienceName) {
  if (localClient != 0) return;
  for (SndAmbientInstance& l : s_amb.listeners) {
    if (l.state == SND_AMBIENT_FREE || !l.ambience || l.ambience->name != ambienceName) continue;
    SND_ClearInstance(&l);
    return;
  }
}

// Resets the component states, frees the instance's silent records at once and lets those with a
// voice fade. The instance itself stays in its slot, which suits both a dormant emitter and one
// about to be cleared.
void SND_StopInstanceSounds(SndAmbientInstance* inst) {
  for (SndAmbientComponentState& cs : inst->components) cs = {};
  for (SndAmbientSound* s = s_amb.activeList; s;) {
    // Read first, because freeing moves the record to the free list and changes its next.
    SndAmbientSound* next = s->next;
    if (s->instance == inst) {
      if (s->voice < 0) {
        SND_FreeAmbientSound(s);
      } else {
        SND_SetEntVolumeScale(s->entityNumber, 0.0f, SND_AMBIENT_FADE_MS);
        // Cutting both links lets the instance be reused, or take new records, while the old
        // sounds fade. A null instance is also what makes SND_UpdateAmbientSound count fadeOutMs
        // down.
        s->instance = nullptr;
        s->componentState = nullptr;
        s->fadeOutMs = SND_AMBIENT_FADE_MS;
      }
    }
    s = next;
  }
}

void SND_UpdateAmbience(float msec) {
  // A negative time counts as 0, so countdowns can never grow.
  const int elapsed = msec > 0.0f ? static_cast<int>(msec) : 0;
  for (SndAmbientInstance& e : s_amb.emitters) SND_UpdateInstance(&e, elapsed);
  // Listener ambiences stand still while the listener is not in the game; emitters and running
  // fades go on.
  if (g_sndClientGame.listenerInGame())
    for (SndAmbientInstance& l : s_amb.listeners) SND_UpdateInstance(&l, elapsed);
  // Runs after the instances, so a listener sound started in this frame gets its weight in the
  // same frame.
  for (SndAmbientSound* s = s_amb.activeList; s;) {
    SndAmbientSound* next = s->next;
    SND_UpdateAmbientSound(s, elapsed);
    s = next;
  }
}

void SND_OnAmbientSoundEnded(int32_t, uint64_t record) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(&s_amb.sounds[0]);
  const uintptr_t at = static_cast<uintptr_t>(record);
  // The value is used as a pointer only if it is the exact start of a record in the pool: inside
  // the array and a whole number of records from its beginning.
  if (at < first || at >= first + sizeof(s_amb.sounds) || (at - first) % sizeof(SndAmbientSound) != 0) return;
  SND_FreeAmbientSound(reinterpret_cast<SndAmbientSound*>(at));
}

// The index is the record's place in the pool, which is its entity number less
// SND_AMBIENT_FIRST_ENTITY. Ambient sounds have no facing, so the axis is the identity.
bool SND_GetAmbientSoundOrigin(int index, float origin[3], float axis[3][3]) {
  if (index < 0 || index >= SND_MAX_AMBIENT_SOUNDS) return false;
  std::memcpy(origin, s_amb.sounds[index].position, sizeof(float) * 3);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) axis[i][j] = i == j ? 1.0f : 0.0f;
  return true;
}

int SND_GetAmbientComponentCount() { return s_amb.componentCount; }
const SndAmbientComponent* SND_GetAmbientComponent(int i) {
  return i >= 0 && i < s_amb.componentCount ? &s_amb.components[i] : nullptr;
}
int SND_GetAmbienceCount() { return s_amb.ambienceCount; }
const SndAmbience* SND_GetAmbience(int i) { return i >= 0 && i < s_amb.ambienceCount ? &s_amb.ambiences[i] : nullptr; }
// Bounded by the slot count, not by how many are running, so free emitters are returned too and
// the caller has to look at state.
const SndAmbientInstance* SND_GetAmbientEmitter(int i) {
  return i >= 0 && i < SND_MAX_AMBIENT_EMITTERS ? &s_amb.emitters[i] : nullptr;
}
const SndAmbientInstance* SND_GetListenerAmbience(int i) {
  return i >= 0 && i < SND_MAX_LISTENER_AMBIENCES ? &s_amb.listeners[i] : nullptr;
}
const SndAmbientSound* SND_GetAmbientSound(int i) {
  return i >= 0 && i < SND_MAX_AMBIENT_SOUNDS ? &s_amb.sounds[i] : nullptr;
}
