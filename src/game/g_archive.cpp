/*
 * Writes the running game into a memory file of five segments and rebuilds it on a new host.
 * G_SaveGameStateArchive writes segments 0 to 4 in order. On the other side G_LoadGameStateArchive
 * checks the header and reads segments 0 and 1, then G_FinishGameStateLoad reads 3, 2 and 4, since
 * segment 2 refers to script objects that segment 3 brings back. The stream carries no field
 * names, so a reader must take the same sizes in the same order as its writer, and a change to one
 * needs the same change to the other. Both loading steps share one static archive.
 */
#include "game/g_archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "ai/agent/agent_archive.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/ai_badplace.h"
#include "ai/bot/bot_map.h"
#include "ai/path/path_disconnect.h"
#include "ai/path/path_sightlines.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_save.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_objective.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "collision/sv_world.h"
#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/info_string.h"
#include "database/db_server_stream.h"
#include "game/g_entity.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_omnvar.h"
#include "game/g_records.h"
#include "game/g_scriptable.h"
#include "game/g_snapshot_parts.h"
#include "game/g_turret.h"
#include "game/script/gsc_callbacks.h"
#include "game/script/gsc_hud_elem.h"
#include "game/script/gsc_level_builtins.h"
#include "game/script/gsc_match.h"
#include "game/script/gsc_match_data.h"
#include "game/script/gsc_player_identity.h"
#include "net/net_const_strings.h"
#include "net/net_signature.h"
#include "net/omnvar.h"
#include "online/community/content_version.h"
#include "physics/phys_archive.h"
#include "playerdata/loot.h"
#include "script/scr_class.h"
#include "script/scr_save.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "server/sv_migration.h"
#include "vehicles/veh_archive.h"
#include "vehicles/veh_frame.h"

namespace {

// The sparse lists put a slot index before each record and close with this value. The reading
// loops compare with it before they check the range, so it must stay outside every table's valid
// indices.
constexpr uint32_t G_ARCHIVE_LIST_END = 0xFFFFFFFFu;
constexpr uint32_t G_ARCHIVE_DVAR_FLAGS = 0x80;
// Writer and reader walk this array without an index in the stream, so its order and length are
// part of the format. These strings are set from segment 2, later than the full pass over the
// configstrings in segment 1.
constexpr int G_ARCHIVE_HISTORY_CONFIGSTRINGS[] = {1192, 1193, 1194, 6, 2};
constexpr int G_ARCHIVE_TIME_SIZE = 36;
// Marks an agent slot that has no entity. The agent list leaves such slots out, and the readers
// accept the value before they check a number against MAX_GENTITIES.
constexpr uint32_t G_ARCHIVE_LOCAL_ENTITY_NONE = 2047;
// A restored client's slot until it enters the world again.
constexpr int32_t CS_ZOMBIE_RESTORED = 2;
constexpr char G_ARCHIVE_UNTRANSLATED = '\x1f';
// The userinfo keys a client keeps across the migration: "name", "ctz", "qport" and one more.
constexpr uint32_t G_ARCHIVE_USERINFO_KEYS[] = {0xCE3A6324u, 0xACE0D86Eu, 0x26D97CDBu, 0x4D60A94Bu};
constexpr int G_ARCHIVE_USERINFO_KEY_COUNT = 4;

// There is one instance for the process. G_GetGameStateArchive joins the archive to the file, and
// storedUserinfo is filled while the clients are read and used at the very end of the load to
// decide who enters the world.
struct ArchiveGlobals {
  GameStateArchive archive;
  MemFile file;
  bool storedUserinfo[MAX_GAME_CLIENTS];  // the restored client brought its userinfo part
};
ArchiveGlobals s_archive;

// The copy lets a word sit at any offset without regard to alignment. The bytes keep the machine's
// own order, so both hosts must have the same one.
void PutWord(uint8_t* header, int offset, uint32_t value) { std::memcpy(header + offset, &value, sizeof(value)); }
uint32_t GetWord(const uint8_t* header, int offset) {
  uint32_t v;
  std::memcpy(&v, header + offset, sizeof(v));
  return v;
}
void PutText(uint8_t* header, int offset, int size, const char* text) {
  // The field's last byte stays as it is; the rest is the text, zero-padded, cut to fit.
  const char* src = text ? text : "";
  // A size of 64 gives a room of 63: a text of 10 characters is followed by 53 zeros, and one of
  // 80 is cut to 63. In G_FillArchiveHeader the byte left alone is already zero, which ends the
  // text.
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = strnlen(src, room);
  std::memcpy(header + offset, src, n);
  std::memset(header + offset + n, 0, room - n);
}

// Writes the raw bytes of the value, so the template argument fixes its width in the stream.
// Callers spell it out to keep it equal to the matching Get; a different type on one side shifts
// everything that follows.
template <typename T>
void Put(MemFile* file, const T& value) {
  MemFile_WriteData(file, sizeof(T), &value);
}
template <typename T>
T Get(GameStateArchive* archive) {
  T value{};
  G_ArchiveRead(&value, sizeof(T), archive);
  return value;
}

uint32_t ScriptCheckWord() { return Scr_GetChecksum().checksum; }

// The configstrings the archive carries: every one but the network constants that may not be
// overridden, which the new host has as its own.
bool ArchivedConfigstring(int index) {
  // Writer and reader both ask this for each index, and the stream holds no index. If the two
  // hosts answered differently for one string, all the later ones would land in the wrong place. A
  // constant that may be overridden is carried.
  return !(NetConstStrings_IsConfigstringConst(index) && !NetConstStrings_IsConfigstringOverridable(index));
}

void WriteConfigstring(int index, MemFile* file) {
  char text[G_ARCHIVE_CONFIGSTRING_LIMIT];
  SV_GetConfigstring(index, text, sizeof(text));
  G_WriteArchiveString(text, G_ARCHIVE_CONFIGSTRING_LIMIT, file);
}

void ReadConfigstring(int index, GameStateArchive* archive) {
  char text[G_ARCHIVE_CONFIGSTRING_LIMIT];
  G_ReadArchiveString(text, G_ARCHIVE_CONFIGSTRING_LIMIT, archive);
  SV_SetConfigstring(index, text);
}

// The limit is the first value refused. An index is checked against the table size and a count
// against the size plus one, since a full table is valid. A negative number turned unsigned is
// huge and fails too. Callers use the number straight afterwards, so they rely on G_ArchiveError
// not returning.
void CheckIndex(uint32_t index, uint32_t limit, const char* what) {
  if (index < limit) return;
  G_ArchiveError(0, "%cSV_LoadHistoryState: %snum out of range (%i, MAX = %i)", G_ARCHIVE_UNTRANSLATED, what,
                 static_cast<int>(index), static_cast<int>(limit));
}

// A slot's persistent player data as the old host last received it: the stats, the mask of
// stat packets received, the changed bits and the dirty byte.
void WriteSlotStats(const ServerClient* sv, MemFile* file) {
  // ReadSlotStats takes these four parts back in the same order. The array sizes come from
  // ServerClient itself, so a change to its arrays changes the format.
  MemFile_WriteData(file, sizeof(sv->stats), sv->stats);
  Put<uint32_t>(file, sv->statPacketsReceived);
  MemFile_WriteData(file, sizeof(sv->statsChanged), sv->statsChanged);
  Put<uint8_t>(file, sv->statsDirty);
}
void ReadSlotStats(ServerClient* sv, GameStateArchive* archive) {
  G_ArchiveRead(sv->stats, sizeof(sv->stats), archive);
  sv->statPacketsReceived = Get<uint32_t>(archive);
  G_ArchiveRead(sv->statsChanged, sizeof(sv->statsChanged), archive);
  sv->statsDirty = Get<uint8_t>(archive);
}

// The server words and the world's box: the new host runs the same map, whose collision data
// gives it the same box, so what is read here is only checked to be there.
void WriteWorldBox(MemFile* file) {
  float mins[3];
  float maxs[3];
  SV_GetWorldBounds(mins, maxs);
  Put<uint32_t>(file, 0);
  for (int a = 0; a < 3; a++) Put<float>(file, 0.5f * (mins[a] + maxs[a]));
  MemFile_WriteData(file, sizeof(maxs), maxs);
  MemFile_WriteData(file, sizeof(mins), mins);
  Put<uint16_t>(file, 0);
}
void ReadWorldBox(GameStateArchive* archive) {
  // The size mirrors WriteWorldBox: a 4-byte word, three vectors of 12 bytes (centre, maxs, mins)
  // and a 2-byte word, 4 + 36 + 2 = 42 bytes.
  uint8_t skipped[4 + 3 * 12 + 2];
  G_ArchiveRead(skipped, sizeof(skipped), archive);
}

void WriteMatchRecord(const MatchDataRecordView& record, MemFile* file) {
  G_WriteArchiveString(record.defName, MATCH_DATA_DEF_NAME_SIZE, file);
  // The size is not in the stream. ReadMatchRecord takes as many bytes as its own view of the
  // record gives, so both hosts must have records of the same size.
  MemFile_WriteData(file, static_cast<size_t>(record.size), record.data);
}
void ReadMatchRecord(const MatchDataRecordView& record, GameStateArchive* archive) {
  G_ReadArchiveString(record.defName, MATCH_DATA_DEF_NAME_SIZE, archive);
  G_ArchiveRead(record.data, static_cast<size_t>(record.size), archive);
}

void WriteMatchData(MemFile* file) {
  WriteMatchRecord(GScr_MatchDataRecord(), file);
  const GameMatchMember* members = G_GetMatchMembers();
  for (int i = 0; i < GSC_MATCH_MEMBERS; i++) {
    Put<uint64_t>(file, members[i].memberId);
    Put<uint8_t>(file, members[i].flag);
  }
  WriteMatchRecord(GScr_ClientMatchDataRecord(), file);
}
void ReadMatchData(GameStateArchive* archive) {
  ReadMatchRecord(GScr_MatchDataRecord(), archive);
  // The members are gathered in a local table and handed over in one call. They are read field by
  // field because the stream holds 8 + 1 bytes for each, without any padding the struct may have.
  GameMatchMember members[GSC_MATCH_MEMBERS] = {};
  for (GameMatchMember& member : members) {
    member.memberId = Get<uint64_t>(archive);
    member.flag = Get<uint8_t>(archive);
  }
  G_RestoreMatchMembers(members);
  ReadMatchRecord(GScr_ClientMatchDataRecord(), archive);
}
// The match record members travel as a 270-byte table: each member id, then its flag.
static_assert(GSC_MATCH_MEMBERS * (sizeof(uint64_t) + sizeof(uint8_t)) == 270);

// The bad places: each slot's head (its name travels as text), then the body of its kind (a
// volume's entity as its number); the reader puts every slot back and marks the path graph again.
constexpr size_t G_BADPLACE_HEAD_SIZE = offsetof(BadPlace, arc);
const ArchiveFieldDef kBadPlaceHeadFields[] = {{offsetof(BadPlace, name), AF_SCRIPT_STRING}, {0, AF_END}};
const ArchiveFieldDef kBadPlaceVolumeFields[] = {{offsetof(BadPlaceVolume, entity), AF_ENTITY}, {0, AF_END}};
const ArchiveFieldDef kNoFields[] = {{0, AF_END}};

void WriteBadPlaces(MemFile* file) {
  for (int i = 0; i < BADPLACE_SLOTS; i++) {
    const BadPlace* live = BadPlace_Get(i);
    // An empty slot is written as a zeroed place instead of being left out, so the stream has a
    // record for each slot and the reader needs neither an index nor an end mark.
    const BadPlace place = live ? *live : BadPlace{};
    BadPlace scratch;
    G_WriteArchiveRecord(kBadPlaceHeadFields, &place, &scratch, G_BADPLACE_HEAD_SIZE, file);
    // The body has the size of a volume whatever the kind, and only the field table differs. The
    // reader can therefore choose its table from the kind in the head it has just read.
    const ArchiveFieldDef* body = place.kind == BADPLACE_VOLUME ? kBadPlaceVolumeFields : kNoFields;
    G_WriteArchiveRecord(body, &place.volume, &scratch.volume, sizeof(place.volume), file);
  }
}

void WriteSightLines(MemFile* file) {
  const SightLineTable* table = Path_GetSightLineTable();
  Put<int32_t>(file, table->count);
  MemFile_WriteData(file, sizeof(table->entities), table->entities);
  Put<uint32_t>(file, Path_GetSightLineMask());
}

// The entities are back: the level's sight lines are found again and patched to the old mask.
void ReadSightLines(GameStateArchive* archive) {
  SightLineTable table{};
  table.count = Get<int32_t>(archive);
  G_ArchiveRead(table.entities, sizeof(table.entities), archive);
  const uint32_t mask = Get<uint32_t>(archive);
  // The table and the mask are both taken from the stream before the level's sight lines are
  // built, and the build must come before the restore, which fits the old table to what the level
  // has.
  Path_InitSightLines();
  if (!Path_RestoreSightLines(&table, mask)) {
    G_ArchiveError(0, "%cSV_LoadHistoryState: sight lines of the archive (%i) are not the level's", G_ARCHIVE_UNTRANSLATED,
                   table.count);
  }
}

void ReadBadPlaces(GameStateArchive* archive) {
  for (int i = 0; i < BADPLACE_SLOTS; i++) {
    BadPlace place{};
    ReadField(kBadPlaceHeadFields, &place, G_BADPLACE_HEAD_SIZE, archive);
    // The kind is checked before it selects a field table. The head has already been read and its
    // name may hold a script string reference, which is released first because CheckIndex is
    // certain to raise the error here.
    if (place.kind > BADPLACE_GLOBAL) {
      G_FreeRecordFields(kBadPlaceHeadFields, &place);
      CheckIndex(place.kind, BADPLACE_GLOBAL + 1, "bad place kind");
    }
    // An error in the body leaves through ComErrorJump. The reference held by this local record is
    // given up before the error travels on, otherwise nothing would release it.
    try {
      ReadField(place.kind == BADPLACE_VOLUME ? kBadPlaceVolumeFields : kNoFields, &place.volume,
                sizeof(place.volume), archive);
    } catch (const ComErrorJump&) {
      G_FreeRecordFields(kBadPlaceHeadFields, &place);
      throw;
    }
    BadPlace_Restore(i, &place);
    G_FreeRecordFields(kBadPlaceHeadFields, &place);  // the table holds its own reference
  }
}

// The player-state tables of animation pointers belong to this process: they are zeroed in the
// image and rebuilt from the weapons.
void ZeroAnimTables(PlayerState* ps) { std::memset(ps->weaponAnimTable, 0, sizeof(ps->weaponAnimTable)); }

// A restored record lands in a live one: the fields that index tables are checked too.
void CheckRestoredEntity(const GameEntity* ent, uint32_t number) {
  const char* bad = nullptr;
  // The number must equal the slot the record was filed under. G_ArchiveScriptables, for one,
  // writes an attacker as its s.number and the reader uses that number as a slot.
  if (ent->s.number != number) bad = "number";
  else if (ent->handlerId >= ENTITY_HANDLER_COUNT) bad = "handler";
  else if (ent->s.eType > ET_LAST_EVENT_TYPE) bad = "type";
  else if (ent->modelIndex >= G_MODEL_TABLE_SIZE) bad = "model";
  // The attached models are checked even when an earlier test has failed, and a bad one replaces
  // the reason found before. Only one reason reaches the message.
  for (uint16_t model : ent->attachModelNames) {
    if (model >= G_MODEL_TABLE_SIZE) bad = "attached model";
  }
  if (!bad) return;
  G_ArchiveError(0, "%cReadField: entity %i has a bad %s", G_ARCHIVE_UNTRANSLATED, static_cast<int>(number), bad);
}

constexpr uint32_t G_ARCHIVE_CORPSE_SCRIPTABLES_FIRST = 24;
constexpr uint32_t G_ARCHIVE_CORPSE_SCRIPTABLES_LAST = 31;

bool ArchivedScriptable(const ScriptableMapData* map, uint32_t i) {
  // Instances from reservedCount upward are carried whatever they hold; a reserved one needs an
  // entity and must lie outside 24 to 31. With a reservedCount of 40, instance 40 is carried, 27
  // is not, and 10 is only if it has an entity. The reader does not ask again but follows the byte
  // written for each instance.
  if (i >= map->reservedCount) return true;
  const bool corpse = i >= G_ARCHIVE_CORPSE_SCRIPTABLES_FIRST && i <= G_ARCHIVE_CORPSE_SCRIPTABLES_LAST;
  return !corpse && map->instances[i].entityNumber != ENTITYNUM_NONE;
}

}  // namespace

void G_ArchiveScriptables(MemFile* file) {
  // Both directions live here and the file's mode picks one, so the two halves must be changed
  // together. The number of instances is not in the stream: each side takes it from its own map
  // data, and without map data it is zero.
  if (MemFile_IsWriting(file)) {
    MemFile_WriteData(file, G_SCRIPTABLE_STATE_SIZE, G_GetScriptablePartNetState());
    MemFile_WriteData(file, G_SCRIPTABLE_CHANGE_LISTS_SIZE, G_GetScriptableChangeLists());
    const ScriptableMapData* map = G_GetScriptableMapData();
    const uint32_t count = map ? map->serverCount : 0;
    for (uint32_t i = 0; i < count; i++) {
      const ScriptableInstance* inst = &map->instances[i];
      const uint8_t present = ArchivedScriptable(map, i) ? 1 : 0;
      Put<uint8_t>(file, present);
      if (!present) continue;
      // The sizes of the event data and the part states come from the instance's definition, not
      // from the stream, so both hosts need the same definitions in the same order.
      if (inst->def->eventDataSize) MemFile_WriteData(file, inst->def->eventDataSize, inst->eventData);
      MemFile_WriteData(file, sizeof(ScriptablePartState) * inst->def->partCount, inst->partStates);
      Put<uint16_t>(file, inst->entityNumber);
      Put<uint8_t>(file, inst->flags);
      // A handle means something only in this process, so the attacker travels as an entity
      // number, with ENTITYNUM_NONE for a handle that gives no entity.
      const GameEntity* attacker = EntHandle_GetEnt(&inst->attacker);
      Put<uint16_t>(file, attacker ? attacker->s.number : ENTITYNUM_NONE);
    }
    return;
  }
  // The blocks are read into buffers rather than over the live state, so that
  // G_RestoreScriptablePartNetState can judge the change lists and report ones that are out of
  // range.
  static ScriptablePartNetState s_block;
  static ScriptableChangeLists s_lists;
  MemFile_ReadData(file, sizeof(s_block), &s_block);
  MemFile_ReadData(file, sizeof(s_lists), &s_lists);
  if (!G_RestoreScriptablePartNetState(&s_block, &s_lists)) {
    G_ArchiveError(0, "%cG_ArchiveScriptables: the part change lists are out of range", G_ARCHIVE_UNTRANSLATED);
  }
  const ScriptableMapData* map = G_GetScriptableMapData();
  const uint32_t count = map ? map->serverCount : 0;
  for (uint32_t i = 0; i < count; i++) {
    ScriptableInstance* inst = &map->instances[i];
    uint8_t present = 0;
    MemFile_ReadData(file, 1, &present);
    if (!present) continue;
    if (inst->def->eventDataSize) MemFile_ReadData(file, inst->def->eventDataSize, inst->eventData);
    MemFile_ReadData(file, sizeof(ScriptablePartState) * inst->def->partCount, inst->partStates);
    // A state selects a row of the part's definition.
    for (int p = 0; p < inst->def->partCount; p++) {
      // The states were read straight into the live instance, and a bad one would index past the
      // part's rows. They are all cleared before the error is raised, so none stays behind. With a
      // stateCount of 3, states 0 to 2 pass.
      if (BG_ScriptablePartState(inst->partStates[p]) >= inst->def->parts[p].stateCount) {
        std::memset(inst->partStates, 0, sizeof(ScriptablePartState) * inst->def->partCount);
        G_ArchiveError(0, "%cG_ArchiveScriptables: instance %i has a bad part state", G_ARCHIVE_UNTRANSLATED,
                       static_cast<int>(i));
      }
    }
    uint16_t entityNumber = 0;
    uint8_t flags = 0;
    uint16_t attacker = 0;
    MemFile_ReadData(file, sizeof(entityNumber), &entityNumber);
    MemFile_ReadData(file, sizeof(flags), &flags);
    MemFile_ReadData(file, sizeof(attacker), &attacker);
    if (entityNumber != G_ARCHIVE_LOCAL_ENTITY_NONE) CheckIndex(entityNumber, MAX_GENTITIES, "scriptable entity");
    inst->entityNumber = entityNumber;
    inst->flags = flags;
    inst->attacker = {};
    // ENTITYNUM_NONE and anything above it become an empty handle; only lower numbers index the
    // entity array.
    EntHandle_SetEnt(&inst->attacker, attacker < ENTITYNUM_NONE ? &G_GetEntities()[attacker] : nullptr);
    // The model is chosen after the part states and the entity number are in place, as the stream
    // carries no choice of model.
    BG_ScriptableChooseModel(inst);
  }
}

namespace {

// ReadLevelSection takes these values back in exactly this order. Hud elements, pending triggers
// and omnvars go as raw images of their structs, so a change to one of those layouts changes the
// format as well.
void WriteLevelSection(MemFile* file) {
  const GameLevel* level = G_GetLevel();
  Put<uint32_t>(file, static_cast<uint32_t>(level->num_entities));
  Put<uint32_t>(file, static_cast<uint32_t>(level->framenum));
  Put<uint32_t>(file, static_cast<uint32_t>(level->startTime));
  Put<int32_t>(file, level->exitArg);  // the pending exit itself starts anew
  MemFile_WriteData(file, sizeof(level->teamScores), level->teamScores);
  MemFile_WriteData(file, G_TEAM_STATE_COUNT, G_GetTeamStates()->spectateAll);
  Put<uint32_t>(file, static_cast<uint32_t>(level->numConnectedClients));
  MemFile_WriteData(file, sizeof(level->sortedClients), level->sortedClients);
  for (int i = 0; i < HUDELEM_MAX; i++) MemFile_WriteData(file, sizeof(GameHudElem), HudElem_Get(i));
  const GScrMinimapArea* minimap = G_GetMinimapArea();
  MemFile_WriteData(file, sizeof(*minimap), minimap);
  Put<float>(file, level->northCos);
  Put<float>(file, level->northSin);
  Put<uint32_t>(file, *HudElem_LevelPulseCounter());
  Put<uint32_t>(file, static_cast<uint32_t>(level->pendingTriggerCount));
  // Only the used part of the array goes out: a count of 3 is followed by three records. The count
  // word before it tells the reader how much to take.
  MemFile_WriteData(file, sizeof(PendingTrigger) * static_cast<size_t>(level->pendingTriggerCount),
                    level->pendingTriggers);
  Put<uint32_t>(file, level->freeForAll);
  MemFile_WriteData(file, sizeof(OmnvarSlot) * static_cast<size_t>(Omnvar_GetGlobalCount()), G_GetGlobalOmnvars());
}

void ReadLevelSection(GameStateArchive* archive) {
  GameLevel* level = G_GetLevel();
  const uint32_t entities = Get<uint32_t>(archive);
  CheckIndex(entities, MAX_GENTITIES + 1, "entity");
  level->num_entities = static_cast<int32_t>(entities);
  level->framenum = Get<int32_t>(archive);
  level->startTime = Get<int32_t>(archive);
  level->exitArg = Get<int32_t>(archive);
  G_ArchiveRead(level->teamScores, sizeof(level->teamScores), archive);
  uint8_t spectateAll[G_TEAM_STATE_COUNT];
  G_ArchiveRead(spectateAll, sizeof(spectateAll), archive);
  G_RestoreTeamSpectateAll(spectateAll);
  const uint32_t sorted = Get<uint32_t>(archive);
  CheckIndex(sorted, MAX_GAME_CLIENTS + 1, "sorted client");
  level->numConnectedClients = static_cast<int32_t>(sorted);
  G_ArchiveRead(level->sortedClients, sizeof(level->sortedClients), archive);
  // The whole array is checked, not just the first numConnectedClients entries, so the entries
  // past the count must be valid client numbers too.
  for (uint8_t n : level->sortedClients) CheckIndex(n, MAX_GAME_CLIENTS, "sorted client");
  for (int i = 0; i < HUDELEM_MAX; i++) {
    GameHudElem* hud = HudElem_Get(i);
    G_ArchiveRead(hud, sizeof(*hud), archive);
    if (hud->clientNum != HUDELEM_ALL_CLIENTS) CheckIndex(hud->clientNum, MAX_GAME_CLIENTS, "hud client");
  }
  GScrMinimapArea minimap;
  G_ArchiveRead(&minimap, sizeof(minimap), archive);
  G_RestoreMinimapArea(&minimap);
  level->northCos = Get<float>(archive);
  level->northSin = Get<float>(archive);
  *HudElem_LevelPulseCounter() = Get<uint32_t>(archive) % HUDELEM_PULSE_COUNTER_RANGE;
  const uint32_t triggers = Get<uint32_t>(archive);
  // This check must come before the read below, whose size is taken from the count; a larger count
  // would write past the end of level->pendingTriggers.
  CheckIndex(triggers, MAX_PENDING_TRIGGERS + 1, "trigger");
  level->pendingTriggerCount = static_cast<int32_t>(triggers);
  G_ArchiveRead(level->pendingTriggers, sizeof(PendingTrigger) * triggers, archive);
  for (uint32_t i = 0; i < triggers; i++) {
    CheckIndex(level->pendingTriggers[i].triggerNum, MAX_GENTITIES, "trigger entity");
    CheckIndex(level->pendingTriggers[i].activatorNum, MAX_GENTITIES, "trigger entity");
  }
  level->freeForAll = Get<uint32_t>(archive);
  // The size comes from this host's own count. G_PreLoadGame has already refused an archive whose
  // header gives another number.
  G_ArchiveRead(G_GetGlobalOmnvars(), sizeof(OmnvarSlot) * static_cast<size_t>(Omnvar_GetGlobalCount()), archive);
}

}  // namespace

// SV_LoadHistoryState reads this part by part in the same order. Sentients and turrets have an
// in-use mark for each slot, while objectives, entities, clients, agents and model instances are
// sparse lists of index and record.
void G_WriteArchiveGameState(MemFile* file) {
  WriteLevelSection(file);
  for (int index : G_ARCHIVE_HISTORY_CONFIGSTRINGS) WriteConfigstring(index, file);
  Cmd_SaveActionNotifies(file);
  Phys_SaveWorld(file);
  // Sentients: only while the pool exists.
  if (Sentient* pool = G_GetLevel()->sentients) {
    // Nothing in the stream says whether there is a pool, so the reading level must have one
    // exactly when the writing level did.
    Sentient scratch;
    for (int i = 0; i < G_ARCHIVE_MAX_SENTIENTS; i++) {
      Put<uint8_t>(file, pool[i].inUse);
      if (pool[i].inUse) G_WriteArchiveRecord(g_sentientArchiveFields, &pool[i], &scratch, sizeof(scratch), file);
    }
  }
  // The AI's counted list and its closing word: no AI level runs here.
  Put<uint32_t>(file, 0);
  Put<uint32_t>(file, 0);
  VEH_ArchiveWrite(file);
  // Turrets.
  TurretInfo turretScratch;
  for (int i = 0; i < G_MAX_TURRETS; i++) {
    const TurretInfo* t = G_GetTurretInfo(i);
    const uint32_t inUse = t->inUse;
    Put<uint32_t>(file, inUse);
    if (inUse) G_WriteArchiveRecord(g_turretArchiveFields, t, &turretScratch, sizeof(turretScratch), file);
  }
  // Objectives.
  const GameLevel* level = G_GetLevel();
  for (uint32_t i = 0; i < OBJECTIVE_SLOT_COUNT; i++) {
    // Slots of type 0 are left out and the reader never touches them. They end up empty because
    // G_FinishGameStateLoad clears all objectives before the list is read.
    if (!level->objectives[i].type) continue;
    Put<uint32_t>(file, i);
    MemFile_WriteData(file, sizeof(ObjectiveSlot), &level->objectives[i]);
  }
  Put<uint32_t>(file, G_ARCHIVE_LIST_END);
  // Entities.
  static GameEntity s_entityScratch;
  GameEntity* ents = G_GetEntities();
  for (uint32_t i = 0; i < MAX_GENTITIES; i++) {
    if (!ents[i].inUse) continue;
    Put<uint32_t>(file, i);
    G_WriteArchiveRecord(g_entityArchiveFields, &ents[i], &s_entityScratch, sizeof(s_entityScratch), file);
  }
  Put<uint32_t>(file, G_ARCHIVE_LIST_END);
  WriteBadPlaces(file);
  Path_WriteDisconnectionSets(file);
  Path_WriteEntityRings(file);
  WriteSightLines(file);
  // Clients.
  static GameClient s_clientScratch;
  for (uint32_t i = 0; i < MAX_GAME_CLIENTS && i < static_cast<uint32_t>(level->maxclients); i++) {
    const GameClient* client = &level->clients[i];
    if (!client->connected) continue;
    Put<uint32_t>(file, i);
    // The changes below go into a copy, because the running client must keep its animation tables,
    // omnvar pointer and team. The same copy then serves the record writer as both source and
    // scratch.
    s_clientScratch = *client;
    ZeroAnimTables(&s_clientScratch.ps);
    // An address means nothing to the new host. The values themselves follow the record as a block
    // of their own.
    s_clientScratch.omnvars = nullptr;
    // A team the lobby assigned is the one the new host starts the client in.
    const int lobbyTeam = SV_GetPartyTeam(static_cast<int>(i));
    if (lobbyTeam) s_clientScratch.cs.csMember06 = static_cast<uint32_t>(lobbyTeam);
    G_WriteArchiveRecord(g_clientArchiveFields, &s_clientScratch, &s_clientScratch, sizeof(s_clientScratch), file);
    MemFile_WriteData(file, sizeof(OmnvarSlot) * static_cast<size_t>(Omnvar_GetClientCount()), G_GetClientOmnvars(i));
    const ServerClient* sv = &g_svs.clients[i];
    const bool hasUserinfo = sv->userinfo[0] != '\0';
    // A 0 byte stands alone. A 1 is followed by the length and the text without its terminator, so
    // 40 characters of kept keys take 1 + 4 + 40 = 45 bytes.
    Put<uint8_t>(file, hasUserinfo ? 1 : 0);
    if (hasUserinfo) {
      char part[MAX_INFO_STRING] = {};
      Info_CopyKeys(part, sv->userinfo, G_ARCHIVE_USERINFO_KEYS, G_ARCHIVE_USERINFO_KEY_COUNT);
      const uint32_t length = static_cast<uint32_t>(std::strlen(part));
      Put<uint32_t>(file, length);
      MemFile_WriteData(file, length, part);
    }
  }
  Put<uint32_t>(file, G_ARCHIVE_LIST_END);
  // Agents.
  static AgentRecord s_agentScratch;
  for (uint32_t i = 0; i < G_ARCHIVE_MAX_AGENTS && i < static_cast<uint32_t>(level->maxagents); i++) {
    const AgentRecord* agent = &level->agents[i];
    if (agent->state.agentNum == G_ARCHIVE_LOCAL_ENTITY_NONE) continue;
    Put<uint32_t>(file, i);
    // As with the clients, the animation tables are cleared in a copy so that the live agent keeps
    // its own.
    s_agentScratch = *agent;
    ZeroAnimTables(&s_agentScratch.ps);
    G_WriteArchiveRecord(g_agentArchiveFields, &s_agentScratch, &s_agentScratch, sizeof(s_agentScratch), file);
    SV_AgentWriteArchive(static_cast<int>(i), file);
  }
  Put<uint32_t>(file, G_ARCHIVE_LIST_END);
  G_ArchiveScriptables(file);
  Put<uint8_t>(file, 0);  // no bots are active in this build
  SV_BotArchiveWrite(file);
  // Model instances: a script model's one animation and its playing state, then the hidden-part
  // bits of each; the instance itself is rebuilt from the entity.
  for (uint32_t i = 0; i < MAX_GENTITIES; i++) {
    // Entities without a model instance are left out, which is why the reader may insist that each
    // number in this list yields one.
    const DObj* obj = ents[i].inUse ? Com_GetServerDObj(static_cast<int>(i)) : nullptr;
    if (!obj) continue;
    Put<uint32_t>(file, i);
    // Only a script mover whose tree passes the simple-tree test has its animation written. Any
    // other tree is marked 0, and the reader then expects no animation data before the hidden-part
    // bits.
    const bool tree = ents[i].s.eType == ET_SCRIPTMOVER && XAnim_IsSimpleTree1(DObj_GetTree(obj));
    Put<uint8_t>(file, tree ? 1 : 0);
    if (tree) {
      DObj_SaveSingleAnimTree(obj, file);
      XAnim_SaveTreeState(obj, file);
    }
    MemFile_WriteData(file, sizeof(uint32_t) * G_HIDDEN_PART_WORDS, ents[i].s.extra);  // the hidden-part bits
  }
  Put<uint32_t>(file, G_ARCHIVE_LIST_END);
  Phys_SaveWorldContacts(file);
}

// Of the damage and death state only the glass panes outlive a frame.
void G_WriteDeathArchive(MemFile* file) { G_GlassWriteArchive(file); }
void G_ReadDeathArchive(MemFile* file) { G_GlassReadArchive(file); }

uint32_t Com_Adler32(const void* data, uint32_t length) {
  // The inner call gives zlib's starting value for Adler-32, which is 1, so an empty buffer has
  // the checksum 1 and not 0.
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), static_cast<const Bytef*>(data), length));
}

// Index 0 gives the only archive and any other index gives null. The file pointer is set on each
// call, so the archive should be fetched here before its file is used.
GameStateArchive* G_GetGameStateArchive(int index) {
  if (index != 0) return nullptr;
  s_archive.archive.file = &s_archive.file;
  return &s_archive.archive;
}

void G_FillArchiveHeader(const char* text3, const char* text2, const char* text1, uint32_t mapChecksum,
                         uint32_t callerWord, uint32_t migrationCount, uint8_t* header, const MemFile* file) {
  // Clearing the whole header gives a defined zero to the last byte of each text field, to bytes
  // between the fields, and to the time when localtime_r fails.
  std::memset(header, 0, G_ARCHIVE_HEADER_SIZE);
  // The size and checksum describe the file as it stands now. Anything written to those bytes
  // afterwards would make G_PreLoadGame refuse the archive, so the header is filled once the save
  // is complete.
  const uint32_t used = static_cast<uint32_t>(file->size);
  PutWord(header, G_ARCHIVE_HDR_VERSION, G_ARCHIVE_VERSION);
  PutWord(header, G_ARCHIVE_HDR_MAP_CHECKSUM, mapChecksum);
  PutWord(header, G_ARCHIVE_HDR_ADLER, Com_Adler32(file->buffer, used));
  PutWord(header, G_ARCHIVE_HDR_MIGRATIONS, migrationCount);
  PutWord(header, G_ARCHIVE_HDR_SCRIPT_CHECK, ScriptCheckWord());
  PutText(header, G_ARCHIVE_HDR_MAP_NAME, 256, Dvar_GetStringByHash(G_DVAR_MAPNAME));
  char build[128];
  std::snprintf(build, sizeof(build), "%d %s", Com_GetBuildNumber(), Com_GetBuildDateString());
  PutText(header, G_ARCHIVE_HDR_BUILD, 128, build);
  PutWord(header, G_ARCHIVE_HDR_GLOBAL_OMNVARS, static_cast<uint32_t>(Omnvar_GetGlobalCount()));
  PutWord(header, G_ARCHIVE_HDR_CLIENT_OMNVARS, static_cast<uint32_t>(Omnvar_GetClientCount()));
  PutText(header, G_ARCHIVE_HDR_GAMETYPE, 128, Dvar_GetStringByHash(G_DVAR_GAMETYPE));
  PutWord(header, G_ARCHIVE_HDR_PROTOCOL, Content_GetVersionStampOffline());
  PutText(header, G_ARCHIVE_HDR_TEXT1, 64, text1);
  PutText(header, G_ARCHIVE_HDR_TEXT2, 256, text2);
  PutText(header, G_ARCHIVE_HDR_TEXT3, 64, text3);
  PutWord(header, G_ARCHIVE_HDR_CALLER_WORD, callerWord);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) {
    // Nine 4-byte values make the 36 bytes. They are stored as the C library counts them, so the
    // month starts at 0 and a 2 means March.
    const int32_t fields[9] = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                               local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
    static_assert(sizeof(fields) == G_ARCHIVE_TIME_SIZE);
    std::memcpy(header + G_ARCHIVE_HDR_TIME, fields, sizeof(fields));
  }
  PutWord(header, G_ARCHIVE_HDR_USED, used);
}

void G_SaveGameStateArchive(MemFile* file) {
  // Segment 0.
  Dvar_WriteToMemFile(file, G_ARCHIVE_DVAR_FLAGS);
  // This comes before segment 2, where Scr_SaveGetId is asked for the saved number of each
  // connected client's script object. The script state itself is written only in segment 3.
  Scr_SaveNumberObjects(true);
  // Segment 1.
  MemFile_StartSegmentSameMode(file, 1);
  Put<uint32_t>(file, g_svServerId);
  Put<uint32_t>(file, 0);
  for (int i = 0; i < SV_MAX_CONFIGSTRINGS; i++) {
    if (ArchivedConfigstring(i)) WriteConfigstring(i, file);
  }
  // Segment 2.
  MemFile_StartSegmentSameMode(file, 2);
  BG_SaveAttachmentCombos(file);
  Loot_SaveMigrationState(file);
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* sv = &g_svs.clients[i];
    // A slot below CS_CONNECTED has only this byte. The reader repeats the test on the state it
    // has read, so the two conditions must stay the same.
    Put<uint8_t>(file, static_cast<uint8_t>(sv->state));
    if (sv->state < CS_CONNECTED) continue;
    // Script ids belong to this process. The saved number goes in their place, and the new host
    // turns it into an id of its own with Scr_RestoreGetIdNoCreate.
    Put<uint16_t>(file, static_cast<uint16_t>(Scr_SaveGetId(sv->scriptId)));
    Put<uint8_t>(file, static_cast<uint8_t>(sv->clientKind));
    Put<uint8_t>(file, sv->sessionFlag);
    Put<uint64_t>(file, sv->playerId);
    WriteSlotStats(sv, file);
    MemFile_WriteData(file, SV_NAME_SIZE, sv->name);
  }
  const GameLevel* level = G_GetLevel();
  // Agents without an entity are written too, and neither their count nor an index goes with them,
  // so both hosts must have the same maxagents.
  for (int i = 0; i < level->maxagents; i++) Put<uint16_t>(file, level->agents[i].state.agentNum);
  WriteWorldBox(file);
  WriteMatchData(file);
  SV_StreamArchive(file);
  G_WriteArchiveGameState(file);
  G_WriteDeathArchive(file);
  // Segment 3.
  MemFile_StartSegmentSameMode(file, 3);
  Scr_SaveMarkTables(true);
  Scr_SaveState(file, true);
  // Segment 4.
  MemFile_StartSegmentSameMode(file, 4);
  // This one byte is the last thing the load reads before it tests whether any read of the file
  // has failed.
  Put<uint8_t>(file, 0);
}

void G_PreLoadGame(GameStateArchive* archive, const uint8_t* header) {
  const char* build = reinterpret_cast<const char*>(header + G_ARCHIVE_HDR_BUILD);
  char buildText[128];
  // The copy's last byte is forced to zero, so the text ends even when the header's field has no
  // terminator.
  std::memcpy(buildText, build, sizeof(buildText));
  buildText[sizeof(buildText) - 1] = '\0';
  const uint32_t version = GetWord(header, G_ARCHIVE_HDR_VERSION);
  // The version is judged first because the offsets of the other fields hold only for a header of
  // this version.
  if (version != G_ARCHIVE_VERSION) {
    G_ArchiveError(1, "%cG_PreLoadGame: savegame is wrong version (%i, should be %i)\n%s", G_ARCHIVE_UNTRANSLATED,
                   static_cast<int>(version), static_cast<int>(G_ARCHIVE_VERSION), buildText);
  }
  const uint32_t protocol = GetWord(header, G_ARCHIVE_HDR_PROTOCOL);
  const uint32_t current = Content_GetVersionStampOffline();
  // The message prints each word as its low half, a dot and its high half: 0x00020005 appears as
  // 5.2.
  if (protocol != current) {
    G_ArchiveError(1,
                   "%cG_PreLoadGame: savegame has wrong network protocol version (%i.%i, should be %i.%i)\n%s",
                   G_ARCHIVE_UNTRANSLATED, static_cast<int>(protocol & 0xFFFF), static_cast<int>(protocol >> 16),
                   static_cast<int>(current & 0xFFFF), static_cast<int>(current >> 16), buildText);
  }
  const uint32_t used = GetWord(header, G_ARCHIVE_HDR_USED);
  const uint32_t stored = GetWord(header, G_ARCHIVE_HDR_ADLER);
  // The used size comes from the header, so it is bounded before the buffer is summed. A size that
  // is too large skips the sum and is refused by the second test below, even if the stored
  // checksum happens to be 0.
  const uint32_t computed = used <= NET_GetMigrationBufferSize() ? Com_Adler32(archive->file->buffer, used) : 0;
  if (computed != stored || used > NET_GetMigrationBufferSize()) {
    G_ArchiveError(1, "%cG_PreLoadGame: savegame has wrong checksum (%i, should be %i)\n%s", G_ARCHIVE_UNTRANSLATED,
                   static_cast<int>(computed), static_cast<int>(stored), buildText);
  }
  const int clientOmnvars = static_cast<int>(GetWord(header, G_ARCHIVE_HDR_CLIENT_OMNVARS));
  // The omnvar blocks are read with this host's counts and no count stands beside them, so one
  // slot more or less would shift all that follows.
  if (clientOmnvars != Omnvar_GetClientCount()) {
    G_ArchiveError(1, "%cG_PreLoadGame: savegame has wrong number of client omnvars (%d, should be %d)\n",
                   G_ARCHIVE_UNTRANSLATED, clientOmnvars, Omnvar_GetClientCount());
  }
  const int globalOmnvars = static_cast<int>(GetWord(header, G_ARCHIVE_HDR_GLOBAL_OMNVARS));
  if (globalOmnvars != Omnvar_GetGlobalCount()) {
    G_ArchiveError(1, "%cG_PreLoadGame: savegame has wrong number of game omnvars (%d, should be %d)\n",
                   G_ARCHIVE_UNTRANSLATED, globalOmnvars, Omnvar_GetGlobalCount());
  }
}

// This is the first half of the load, ending with the configstrings set. The header must already
// be in the archive when it is called, and *out is set before any of the checks, which can end the
// call with an error.
void G_LoadGameStateArchive(GameStateArchive** out, uint32_t* serverId) {
  GameStateArchive* archive = G_GetGameStateArchive(0);
  *out = archive;
  MemFile* file = archive->file;
  // The new host continues the old host's count of migrations.
  SV_SetMigrationCount(static_cast<int>(GetWord(archive->header, G_ARCHIVE_HDR_MIGRATIONS)));
  // The checksum covers the buffer before anything reads it.
  file->buffer = NET_GetMigrationBuffer();
  G_PreLoadGame(archive, archive->header);
  // The file is opened only after the header has passed, with the used size whose bounds and
  // checksum were checked. G_PreLoadGame needs just the bare buffer pointer set above.
  MemFile_InitForReading(file, GetWord(archive->header, G_ARCHIVE_HDR_USED), NET_GetMigrationBuffer(), true);
  MemFile_BeginSegmentRead(file, 0);
  Dvar_ReadFromMemFile(file);
  MemFile_BeginSegmentRead(file, 1);
  *serverId = Get<uint32_t>(archive);
  // The writer puts a zero word after the server id; it is read only to move past it.
  Get<uint32_t>(archive);
  for (int i = 0; i < SV_MAX_CONFIGSTRINGS; i++) {
    if (ArchivedConfigstring(i)) ReadConfigstring(i, archive);
  }
  // Failed reads leave a mark in the file, which is tested once here and not after each value.
  if (file->failed) G_ArchiveError(1, "%cThe save file has become corrupted.\n", G_ARCHIVE_UNTRANSLATED);
}

void SV_LoadHistoryState(GameStateArchive* archive) {
  GameLevel* level = G_GetLevel();
  // The flags are static, so those of an earlier load must go before this one sets its own.
  std::memset(s_archive.storedUserinfo, 0, sizeof(s_archive.storedUserinfo));
  // The level counts as initializing for the whole restore, and its former value is put back at
  // the end.
  const uint32_t wasInitialising = level->initializing;
  level->initializing = 1;
  ReadLevelSection(archive);
  for (int index : G_ARCHIVE_HISTORY_CONFIGSTRINGS) ReadConfigstring(index, archive);
  Cmd_LoadActionNotifies(archive->file);
  Phys_LoadWorld(archive->file);
  if (Sentient* pool = level->sentients) {
    for (int i = 0; i < G_ARCHIVE_MAX_SENTIENTS; i++) {
      if (Get<uint8_t>(archive)) ReadField(g_sentientArchiveFields, &pool[i], sizeof(pool[i]), archive);
    }
  }
  // A limit of 1 lets only zero through. The writer puts an empty list here, and there is no code
  // to read entries if one had any.
  CheckIndex(Get<uint32_t>(archive), 1, "AI list");
  Get<uint32_t>(archive);
  VEH_ArchiveRead(archive);
  for (int i = 0; i < G_MAX_TURRETS; i++) {
    if (Get<uint32_t>(archive)) ReadField(g_turretArchiveFields, G_GetTurretInfo(i), sizeof(TurretInfo), archive);
  }
  for (uint32_t i = Get<uint32_t>(archive); i != G_ARCHIVE_LIST_END; i = Get<uint32_t>(archive)) {
    if (i >= OBJECTIVE_SLOT_COUNT) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: objectivenum out of range (%i, MAX = %i)", G_ARCHIVE_UNTRANSLATED,
                     static_cast<int>(i), OBJECTIVE_SLOT_COUNT);
    }
    G_ArchiveRead(&level->objectives[i], sizeof(ObjectiveSlot), archive);
    if (level->objectives[i].entityNum != ENTITYNUM_NONE) CheckIndex(level->objectives[i].entityNum, MAX_GENTITIES, "objective entity");
  }
  GameEntity* ents = G_GetEntities();
  for (uint32_t i = Get<uint32_t>(archive); i != G_ARCHIVE_LIST_END; i = Get<uint32_t>(archive)) {
    if (i >= MAX_GENTITIES) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: entitynum out of range (%i, MAX = %i)", G_ARCHIVE_UNTRANSLATED,
                     static_cast<int>(i), MAX_GENTITIES);
    }
    ReadField(g_entityArchiveFields, &ents[i], sizeof(GameEntity), archive);
    CheckRestoredEntity(&ents[i], i);
  }
  // From here on the records refer to entities, such as the one of a bad-place volume, so the
  // entity list must have been read first.
  ReadBadPlaces(archive);
  Path_ReadDisconnectionSets(archive);
  Path_ReadEntityRings(archive);
  ReadSightLines(archive);
  for (uint32_t i = Get<uint32_t>(archive); i != G_ARCHIVE_LIST_END; i = Get<uint32_t>(archive)) {
    if (i >= static_cast<uint32_t>(g_svs.clientCount) || i >= MAX_GAME_CLIENTS) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: clientnum out of range", G_ARCHIVE_UNTRANSLATED);
    }
    GameClient* client = &level->clients[i];
    ReadField(g_clientArchiveFields, client, sizeof(GameClient), archive);
    G_ArchiveRead(G_GetClientOmnvars(static_cast<int>(i)), sizeof(OmnvarSlot) * static_cast<size_t>(Omnvar_GetClientCount()),
                  archive);
    ServerClient* sv = &g_svs.clients[i];
    s_archive.storedUserinfo[i] = false;
    if (Get<uint8_t>(archive)) {
      s_archive.storedUserinfo[i] = true;
      const uint32_t length = Get<uint32_t>(archive);
      // The terminator needs a byte of its own in part, so a length equal to MAX_INFO_STRING is
      // refused as well and the longest text is one less.
      if (length >= MAX_INFO_STRING) G_ArchiveError(1, "GAME_ERR_SAVEGAME_BAD");
      char part[MAX_INFO_STRING];
      G_ArchiveRead(part, length, archive);
      part[length] = '\0';
      // The kept keys go over the slot's own userinfo.
      Info_CopyKeys(sv->userinfo, part, G_ARCHIVE_USERINFO_KEYS, G_ARCHIVE_USERINFO_KEY_COUNT);
    }
    // Entity, client and server slot are joined again by their shared index, as their addresses
    // are this process's own.
    ents[i].client = client;
    sv->gentity = &ents[i];
    // This is the lobby's team when the old host had one for the client, because the writer put it
    // in place of the client's own value.
    SV_SetPartyMemberTeam(static_cast<int>(i), static_cast<int>(client->cs.csMember06));
    // The slot waits to enter the world again once the level is whole.
    sv->state = CS_ZOMBIE_RESTORED;
    sv->lastPacketTime = g_svs.time;
    sv->serverId = g_svServerId;
  }
  for (uint32_t i = Get<uint32_t>(archive); i != G_ARCHIVE_LIST_END; i = Get<uint32_t>(archive)) {
    if (i >= static_cast<uint32_t>(level->maxagents) || i >= G_ARCHIVE_MAX_AGENTS) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: agentnum out of range", G_ARCHIVE_UNTRANSLATED);
    }
    ReadField(g_agentArchiveFields, &level->agents[i], sizeof(AgentRecord), archive);
    SV_AgentReadArchive(static_cast<int>(i), archive);
  }
  SV_AgentFinishRestore();
  G_ArchiveScriptables(archive->file);
  Get<uint8_t>(archive);
  if (!SV_BotArchiveRead(archive->file)) {
    G_ArchiveError(0, "%cSV_LoadHistoryState: the bots' map data does not fit this level", G_ARCHIVE_UNTRANSLATED);
  }
  for (uint32_t i = Get<uint32_t>(archive); i != G_ARCHIVE_LIST_END; i = Get<uint32_t>(archive)) {
    if (i >= MAX_GENTITIES) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: entnum out of range: %i\n", G_ARCHIVE_UNTRANSLATED, static_cast<int>(i));
    }
    const uint8_t tree = Get<uint8_t>(archive);
    // The instance must be built from the restored entity before it is looked up, since the
    // animation and the hidden parts are then applied to it.
    G_UpdateEntityModel(&ents[i]);
    DObj* obj = Com_GetServerDObj(static_cast<int>(i));
    if (!obj) {
      G_ArchiveError(0, "%cSV_LoadHistoryState: DObj expected for entnum %i\n", G_ARCHIVE_UNTRANSLATED, static_cast<int>(i));
    }
    if (tree) {
      // Only a script model plays a tree of its own, and frees it when it goes.
      if (tree != 1 || ents[i].s.eType != ET_SCRIPTMOVER || DObj_GetTree(obj)) {
        G_ArchiveError(0, "%cSV_LoadHistoryState: entnum %i cannot take an animation tree\n", G_ARCHIVE_UNTRANSLATED,
                       static_cast<int>(i));
      }
      DObj_LoadSingleAnimTree(obj, archive->file);
      XAnim_LoadTreeState(obj, archive->file);
    }
    uint32_t hidden[G_HIDDEN_PART_WORDS];
    G_ArchiveRead(hidden, sizeof(hidden), archive);
    G_StoreHiddenParts(&ents[i], hidden);
  }
  Phys_LoadWorldContacts(archive->file);
  level->initializing = wasInitialising;
}

// This is the second half of the load and needs the archive that G_LoadGameStateArchive has opened
// and checked. It restores the scripts, then the server slots, then the level, and lets the
// players in last.
void G_FinishGameStateLoad(GameStateArchive* archive) {
  MemFile* file = archive->file;
  // What this level holds already is dropped before the script state is replaced, and the
  // archive's hud elements and objectives are later read into the emptied tables.
  HudElem_FreeAll();
  GameLevel* level = G_GetLevel();
  std::memset(level->objectives, 0, sizeof(level->objectives));
  VEH_FreePathNodeObjects();
  MemFile_BeginSegmentRead(file, 3);
  Scr_RestoreState(file, true);
  MemFile_BeginSegmentRead(file, 2);
  if (!BG_RestoreAttachmentCombos(file, nullptr)) G_ArchiveError(1, "GAME_ERR_SAVEGAME_BAD");
  Loot_LoadMigrationState(file);
  // All client and agent slots are emptied before the first one is read, so none keeps what this
  // host gave it at its own start.
  for (int i = 0; i < g_svs.clientCount; i++) g_svs.clients[i].state = CS_FREE;
  for (int i = 0; i < level->maxagents; i++) level->agents[i].state.agentNum = G_ARCHIVE_LOCAL_ENTITY_NONE;
  for (int i = 0; i < g_svs.clientCount; i++) {
    ServerClient* sv = &g_svs.clients[i];
    const uint8_t state = Get<uint8_t>(archive);
    if (state > CS_ACTIVE) G_ArchiveError(0, "%cSV_LoadHistoryState: clientnum out of range", G_ARCHIVE_UNTRANSLATED);
    sv->state = state;
    if (state < CS_CONNECTED) continue;
    sv->scriptId = static_cast<uint16_t>(Scr_RestoreGetIdNoCreate(Get<uint16_t>(archive)));
    sv->clientKind = Get<uint8_t>(archive);
    sv->sessionFlag = Get<uint8_t>(archive);
    sv->playerId = Get<uint64_t>(archive);
    ReadSlotStats(sv, archive);
    G_ArchiveRead(sv->name, SV_NAME_SIZE, archive);
    // The name travels as SV_NAME_SIZE raw bytes, so its end is made sure of here.
    sv->name[SV_NAME_SIZE - 1] = '\0';
  }
  for (int i = 0; i < level->maxagents; i++) {
    const uint16_t number = Get<uint16_t>(archive);
    if (number != G_ARCHIVE_LOCAL_ENTITY_NONE) CheckIndex(number, MAX_GENTITIES, "agent entity");
    level->agents[i].state.agentNum = number;
  }
  ReadWorldBox(archive);
  ReadMatchData(archive);
  SV_StreamRestore(file);
  // The models must be there before SV_LoadHistoryState, which builds an instance for each entity
  // in the model list.
  G_ReloadModelTable();
  SV_LoadHistoryState(archive);
  G_ReadDeathArchive(file);
  MemFile_BeginSegmentRead(file, 4);
  Get<uint8_t>(archive);
  // The mark is copied before reading is ended with segment -1, so that the file is closed before
  // the error is raised.
  const bool failed = file->failed;
  MemFile_BeginSegmentRead(file, -1);
  if (failed) G_ArchiveError(1, "%cThe save file has become corrupted.\n", G_ARCHIVE_UNTRANSLATED);
  Scr_RestoreFinish();
  // The entities as the live level needs them: linked again, the free list rebuilt.
  GameEntity* ents = G_GetEntities();
  level->firstFreeEnt = level->lastFreeEnt = nullptr;
  for (int i = 0; i < MAX_GENTITIES; i++) {
    GameEntity* ent = &ents[i];
    if (!ent->inUse) continue;
    ent->nextFree = nullptr;
    // The restored flag says that the old host had the entity in its world; the call puts it into
    // this host's world as well.
    if (ent->linked) SV_LinkEntity(ent);
  }
  SV_LocateGameData(ents, level->num_entities, level->clients, GAME_CLIENT_SIZE);
  // Scripts hear of the migration when the entities are linked and the server knows where the game
  // data lies, but before the clients below enter the world.
  GScr_CallbackHostMigration();
  // The players who were playing resume where they were.
  const UserCmd none{};
  for (int i = 0; i < g_svs.clientCount && i < MAX_GAME_CLIENTS; i++) {
    ServerClient* sv = &g_svs.clients[i];
    // A client restored without userinfo is passed over and keeps the restored state. The others
    // enter with an empty command, so no old input is replayed.
    if (sv->state != CS_ZOMBIE_RESTORED || !s_archive.storedUserinfo[i]) continue;
    sv->priorState = CS_ACTIVE;
    SV_ClientEnterWorld(sv, &none);
  }
}
