/*
 * Turns records full of process-local references into bytes another host can read, and back again.
 * Tables list where a record's references lie and of what kind they are. On the way out,
 * G_WriteArchiveRecord has WriteField1 replace references in a copy by indices or flags, writes
 * that image, then has WriteField2 append the texts and nested records an index can't carry. On
 * the way in, ReadField loads the image over the live record and G_ResolveArchiveField turns it
 * back field by field, taking the appended parts from the same stream. Both directions walk the
 * same table, so its order is part of the data format.
 */
#include "game/g_archive_fields.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/path/path_nodes.h"
#include "anim/xmodel_types.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_turret.h"
#include "game/g_weapon_name.h"
#include "script/scr_memtree.h"
#include "script/scr_save.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"
#include "vehicles/veh_record.h"

namespace {

constexpr int G_ARCHIVE_ERROR_SIZE = 512;
// Holds the longest name a one-byte length can announce, 255 characters, plus the terminator, so
// the reader needs no length test of its own.
constexpr int G_ARCHIVE_WEAPON_NAME_SIZE = 256;
constexpr int G_ARCHIVE_TAGLINK_MEMTREE_TYPE = 17;
// Pointer fields are handled as two 32-bit words, as StoreIndex writes them, so the whole width
// has to be cleared to leave a null pointer.
constexpr size_t G_ARCHIVE_POINTER_SIZE = 8;

#define AF(type, member, kind) {static_cast<int32_t>(offsetof(type, member)), kind}
// Entry for element i of an array member: with 4-byte elements, i = 3 lands 12 bytes past the
// member's start. The null pointer is never followed, because sizeof does not evaluate its
// operand.
#define AF_AT(type, member, i, kind) \
  {static_cast<int32_t>(offsetof(type, member) + (i) * sizeof(static_cast<type*>(nullptr)->member[0])), kind}

// Records are handled as raw bytes here, so values go through memcpy, which needs no alignment and
// breaks no aliasing rule.
uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }
uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }
template <typename T>
T* LoadPointer(const uint8_t* p) {
  T* v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
template <typename T>
void StorePointer(uint8_t* p, T* v) {
  std::memcpy(p, &v, sizeof(v));
}
// A pointer field's image: the index in the low word; the high word is 0, so that no address
// of this process travels to another host.
void StoreIndex(uint8_t* p, uint32_t index) {
  StoreU32(p, index);
  StoreU32(p + 4, 0);
}

// Decides how many bytes a field takes up when it is cleared. A new pointer kind has to be listed
// here, or ClearReferenceFields would zero its low half and leave the high half of the value
// behind.
bool IsPointerKind(uint32_t kind) {
  switch (kind) {
    case AF_MODEL: case AF_ENTITY: case AF_CLIENT: case AF_AGENT: case AF_VEHICLE: case AF_TURRET:
    case AF_BODY: case AF_SENTIENT: case AF_PATH_NODE: case AF_ANIM_TREE: case AF_TAG_LINK:
      return true;
    default:
      return false;
  }
}

// The 1-based position of a pointer in its array, 0 for null; count + 1 when outside it.
template <typename T>
uint32_t IndexIn(const T* p, const T* base, int count) {
  // For example, base + 4 gives 5 and null gives 0. Callers detect a stray pointer by comparing
  // with the count, since count + 1 is the one result above it.
  if (!p) return 0;
  if (!base || p < base || p >= base + count) return static_cast<uint32_t>(count) + 1;
  return static_cast<uint32_t>(p - base) + 1;
}

// For pointers and entity handles the printed index is the pool size plus one, the mark IndexIn
// returns, and not the stray pointer's real position. For a sentient handle it is the number found
// in the handle.
void WriteRangeError(const char* what, uint32_t index) {
  Com_Error(ERR_DROP, "\x1fWriteField1: %s out of range (%i)", what, static_cast<int>(index));
}

GameEntity* Entities() { return G_GetEntities(); }
// Looked up through the level at each use, so no pool address is kept here. A null base is allowed
// for: IndexIn reports a non-null pointer as out of range, and ResolveSlot refuses a non-zero
// value.
GameClient* Clients() { return G_GetLevel()->clients; }
AgentRecord* Agents() { return G_GetLevel()->agents; }
TurretInfo* Turrets() { return G_GetTurretInfo(0); }

// Zeroes the reference fields from fields up to end (the list's end when null).
void ClearReferenceFields(const ArchiveFieldDef* fields, uint8_t* record, const ArchiveFieldDef* end = nullptr) {
  for (const ArchiveFieldDef* f = fields; f != end && f->kind != AF_END; f++) {
    uint8_t* p = record + f->offset;
    if (IsPointerKind(f->kind)) {
      std::memset(p, 0, G_ARCHIVE_POINTER_SIZE);
    } else if (f->kind == AF_SCRIPT_OBJECT) {
      StoreU16(p, 0);
    } else {
      // String ids, handles and weapon values each take 4 bytes, where a script object above takes
      // only 2; a wider store there would wipe the member next to it.
      StoreU32(p, 0);
    }
  }
}

// The fields before end hold what reading made of them: their references are given back
// before the record is cleared.
void ReleaseResolvedFields(const ArchiveFieldDef* fields, const ArchiveFieldDef* end, uint8_t* record) {
  for (const ArchiveFieldDef* f = fields; f != end; f++) {
    uint8_t* p = record + f->offset;
    if (f->kind == AF_SCRIPT_STRING) {
      if (const uint32_t id = LoadU32(p)) SL_RemoveRefToString(id);
    } else if (f->kind == AF_ENTHANDLE) {
      EntHandle h;
      std::memcpy(&h, p, sizeof(h));
      EntHandle_SetEnt(&h, nullptr);
      std::memcpy(p, &h, sizeof(h));
    } else if (f->kind == AF_SENTIENT_HANDLE) {
      SentientHandle h;
      std::memcpy(&h, p, sizeof(h));
      SentientHandle_SetSentient(&h, nullptr);
      std::memcpy(p, &h, sizeof(h));
    }
  }
  ClearReferenceFields(fields, record, end);
}

// Holds the message ResolveError returns, so that text lasts only until the next failure on the
// same thread. ReadField copies it before it starts cleaning up.
thread_local char t_resolveError[128];

const char* ResolveError(const char* what, uint32_t index) {
  std::snprintf(t_resolveError, sizeof(t_resolveError), "%s out of range (%i)", what, static_cast<int>(index));
  return t_resolveError;
}

// Slot value-1 of a pool of count records, none for 0. A pool this level has not got
// (no agents, no sentients) holds nothing an image may name.
template <typename T>
const char* ResolveSlot(T* pool, uint32_t count, uint32_t value, const char* what, T** slot) {
  *slot = nullptr;
  if (!value) return nullptr;
  // Value 1 names the first record and value count the last, so only larger values fail. With a
  // count of 8, value 8 gives pool[7] and 9 is an error.
  if (value > count || !pool) return ResolveError(what, value);
  *slot = &pool[value - 1];
  return nullptr;
}

}  // namespace

// Describes the record nested behind an AF_TAG_LINK field. It holds no such field itself, so the
// nesting ends after one level.
const ArchiveFieldDef g_tagLinkArchiveFields[] = {
    AF(TagLink, parent, AF_ENTITY),
    AF(TagLink, nextSibling, AF_ENTITY),
    AF(TagLink, tag, AF_SCRIPT_STRING),
    {0, AF_END},
};

// The order here sets the order of the trailing parts in the stream: the class and target names,
// the attach tags, the weapon names and last the tag link. The two entries built by hand reach the
// weapon inside the first and second element of item, the second lying one sizeof(WeaponItemAmmo)
// further on.
const ArchiveFieldDef g_entityArchiveFields[] = {
    AF(GameEntity, client, AF_CLIENT),
    AF(GameEntity, turret, AF_TURRET),
    AF(GameEntity, agent, AF_AGENT),
    AF(GameEntity, sentient, AF_SENTIENT),
    AF(GameEntity, vehicle, AF_VEHICLE),
    AF(GameEntity, codeClassname, AF_SCRIPT_STRING),
    AF(GameEntity, classname, AF_SCRIPT_STRING),
    AF(GameEntity, scriptLinkname, AF_SCRIPT_STRING),
    AF(GameEntity, target, AF_SCRIPT_STRING),
    AF(GameEntity, targetname, AF_SCRIPT_STRING),
    AF(GameEntity, owner, AF_ENTHANDLE),
    AF(GameEntity, turretUser, AF_ENTHANDLE),
#define G_ARCHIVE_ATTACH_TAG(i) AF_AT(GameEntity, attachTagNames, i, AF_SCRIPT_STRING),
    G_ARCHIVE_ATTACH_TAG(0) G_ARCHIVE_ATTACH_TAG(1) G_ARCHIVE_ATTACH_TAG(2) G_ARCHIVE_ATTACH_TAG(3)
    G_ARCHIVE_ATTACH_TAG(4) G_ARCHIVE_ATTACH_TAG(5) G_ARCHIVE_ATTACH_TAG(6) G_ARCHIVE_ATTACH_TAG(7)
    G_ARCHIVE_ATTACH_TAG(8) G_ARCHIVE_ATTACH_TAG(9) G_ARCHIVE_ATTACH_TAG(10) G_ARCHIVE_ATTACH_TAG(11)
    G_ARCHIVE_ATTACH_TAG(12) G_ARCHIVE_ATTACH_TAG(13) G_ARCHIVE_ATTACH_TAG(14) G_ARCHIVE_ATTACH_TAG(15)
#undef G_ARCHIVE_ATTACH_TAG
    AF(GameEntity, weapon, AF_WEAPON),
    {static_cast<int32_t>(offsetof(GameEntity, item) + offsetof(WeaponItemAmmo, weapon)), AF_WEAPON},
    {static_cast<int32_t>(offsetof(GameEntity, item) + sizeof(WeaponItemAmmo) + offsetof(WeaponItemAmmo, weapon)),
     AF_WEAPON},
    AF(GameEntity, tagLink, AF_TAG_LINK),
    AF(GameEntity, firstChild, AF_ENTITY),
    AF(GameEntity, nextFree, AF_ENTITY),
    {0, AF_END},
};

// With the end mark first, a record written through this table travels as its plain bytes, with
// nothing replaced and nothing trailing.
const ArchiveFieldDef g_clientArchiveFields[] = {
    {0, AF_END},
};

const ArchiveFieldDef g_agentArchiveFields[] = {
    {0, AF_END},
};

// None of these kinds has a trailing part, so a sentient takes exactly its image size in the
// stream; the same holds for the turret table.
const ArchiveFieldDef g_sentientArchiveFields[] = {
    AF(Sentient, ent, AF_ENTITY),
    AF(Sentient, lastattacker, AF_ENTHANDLE),
    AF(Sentient, syncedmeleetarget, AF_ENTHANDLE),
    AF(Sentient, enemy, AF_ENTHANDLE),
    AF(Sentient, node, AF_PATH_NODE),
    AF(Sentient, prevnode, AF_PATH_NODE),
    AF(Sentient, nearestNode, AF_PATH_NODE),
    {0, AF_END},
};

const ArchiveFieldDef g_turretArchiveFields[] = {
    AF(TurretInfo, target, AF_ENTHANDLE),
    AF(TurretInfo, scriptTarget, AF_ENTHANDLE),
    AF(TurretInfo, remoteUser, AF_ENTHANDLE),
    AF(TurretInfo, ent, AF_ENTITY),
    {0, AF_END},
};

#undef AF
#undef AF_AT

// The text is formatted here, cut at 511 characters, and passed on through "%s", so a percent sign
// in it is not read as a format again. Callers count on this not returning: G_ReadArchiveString
// uses the length right after its check. The first argument is ignored.
void G_ArchiveError(int, const char* format, ...) {
  char text[G_ARCHIVE_ERROR_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Com_Error(ERR_DROP, "%s", text);
}

void G_ArchiveRead(void* buffer, size_t count, GameStateArchive* archive) { MemFile_ReadData(archive->file, count, buffer); }

// The limit, not the text, picks the width of the length prefix, so writer and reader must pass
// the same one. "abc" takes 4 bytes with a limit of 64 and 5 with a limit of 1024. No terminator
// is written.
void G_WriteArchiveString(const char* text, int limit, MemFile* file) {
  const size_t length = std::strlen(text);
  if (limit <= 256) {
    const uint8_t n = static_cast<uint8_t>(length);
    MemFile_WriteData(file, 1, &n);
  } else {
    const uint16_t n = static_cast<uint16_t>(length);
    MemFile_WriteData(file, 2, &n);
  }
  MemFile_WriteData(file, length, text);
}

void G_ReadArchiveString(char* buffer, int limit, GameStateArchive* archive) {
  uint32_t length = 0;
  if (limit <= 256) {
    uint8_t n = 0;
    G_ArchiveRead(&n, 1, archive);
    length = n;
  } else {
    uint16_t n = 0;
    G_ArchiveRead(&n, 2, archive);
    length = n;
  }
  // Equality is refused as well, to keep a byte for the terminator: with a limit of 64, 63
  // characters pass and the zero goes into buffer[63]. The buffer must hold limit bytes.
  if (length >= static_cast<uint32_t>(limit)) G_ArchiveError(1, "GAME_ERR_SAVEGAME_BAD");
  G_ArchiveRead(buffer, length, archive);
  buffer[length] = '\0';
}

// First pass over a field: reads the live record and changes only the copy. What it stores is what
// G_ResolveArchiveField later finds in the image, so each case here has its counterpart there.
void WriteField1(const ArchiveFieldDef* field, uint8_t* copy, const uint8_t* record) {
  uint8_t* out = copy + field->offset;
  const uint8_t* in = record + field->offset;
  switch (field->kind) {
    case AF_SCRIPT_STRING:
      // An id means something only in this process's string table, so the image just says whether
      // a text follows; WriteField2 writes that text.
      StoreU32(out, LoadU32(in) ? 1 : 0);
      return;
    case AF_MODEL:
    case AF_TAG_LINK:
      // Only presence is noted: the model's name or the link's own record follows after the image.
      StoreIndex(out, LoadPointer<void>(in) ? 1 : 0);
      return;
    case AF_ENTITY: {
      const uint32_t i = IndexIn(LoadPointer<GameEntity>(in), Entities(), MAX_GENTITIES);
      if (i > MAX_GENTITIES) WriteRangeError("entity", i);
      StoreIndex(out, i);
      return;
    }
    case AF_ENTHANDLE: {
      EntHandle h;
      std::memcpy(&h, in, sizeof(h));
      const uint32_t i = IndexIn(EntHandle_GetEnt(&h), Entities(), MAX_GENTITIES);
      if (i > MAX_GENTITIES) WriteRangeError("entity", i);
      StoreU32(out, i);
      return;
    }
    case AF_CLIENT: {
      const uint32_t i = IndexIn(LoadPointer<GameClient>(in), Clients(), MAX_GAME_CLIENTS);
      if (i > MAX_GAME_CLIENTS) WriteRangeError("client", i);
      StoreIndex(out, i);
      return;
    }
    case AF_AGENT: {
      const uint32_t i = IndexIn(LoadPointer<AgentRecord>(in), Agents(), G_ARCHIVE_MAX_AGENTS);
      if (i > G_ARCHIVE_MAX_AGENTS) WriteRangeError("agent", i);
      StoreIndex(out, i);
      return;
    }
    case AF_VEHICLE: {
      const uint32_t i = IndexIn(LoadPointer<Vehicle>(in), g_vehicles, G_ARCHIVE_MAX_VEHICLES);
      if (i > G_ARCHIVE_MAX_VEHICLES) WriteRangeError("vehicle", i);
      StoreIndex(out, i);
      return;
    }
    case AF_TURRET: {
      const uint32_t i = IndexIn(LoadPointer<TurretInfo>(in), Turrets(), G_ARCHIVE_MAX_TURRETS);
      if (i > G_ARCHIVE_MAX_TURRETS) WriteRangeError("turret", i);
      StoreIndex(out, i);
      return;
    }
    case AF_SCRIPT_OBJECT:
      StoreU16(out, static_cast<uint16_t>(Scr_SaveGetId(LoadU16(in))));
      return;
    case AF_SENTIENT: {
      const uint32_t i = IndexIn(LoadPointer<Sentient>(in), Sentient_GetPool(), G_ARCHIVE_MAX_SENTIENTS);
      if (i > G_ARCHIVE_MAX_SENTIENTS) WriteRangeError("sentient", i);
      StoreIndex(out, i);
      return;
    }
    case AF_SENTIENT_HANDLE: {
      SentientHandle h;
      std::memcpy(&h, in, sizeof(h));
      // The handle's number goes out unchanged, and the reader takes it as a 1-based slot with 0
      // for none, so the largest valid number equals the pool size.
      if (h.number > G_ARCHIVE_MAX_SENTIENTS) WriteRangeError("sentient", h.number);
      StoreU32(out, h.number);
      return;
    }
    case AF_PATH_NODE:
      StoreIndex(out, Path_NodeToNumber(LoadPointer<PathNode>(in)));
      return;
    case AF_BODY:
    case AF_ANIM_TREE:
      // Standalone bodies and animation-tree sets have no numbering in this build: only a null
      // reference travels.
      if (LoadPointer<void>(in)) Com_Error(ERR_DROP, "\x1fWriteField1: reference of kind %u has no index", field->kind);
      StoreIndex(out, 0);
      return;
    case AF_WEAPON:
      // The sender's weapon value stays in the image but is never used: the reader replaces it
      // with the value it looks up for the name that follows.
      return;
    default:
      // A kind added to a table without a case here stops the first write, before any of that
      // record's bytes reach the file.
      Com_Error(ERR_DROP, "\x1fWriteField1: unknown field type");
  }
}

// Second pass: appends what the image can't hold. It has to write exactly when the reader will
// read, because the stream carries no field marks and one extra or absent part would shift
// everything after it.
void WriteField2(const ArchiveFieldDef* field, const uint8_t* record, MemFile* file) {
  const uint8_t* in = record + field->offset;
  switch (field->kind) {
    case AF_SCRIPT_STRING: {
      const uint32_t id = LoadU32(in);
      // Nothing is written for id 0, matching the 0 flag in the image, on which the reader skips
      // its string read.
      if (id) MemFile_WriteCString(file, SL_ConvertToString(id));
      return;
    }
    case AF_MODEL: {
      const XModel* model = LoadPointer<XModel>(in);
      if (model) MemFile_WriteCString(file, model->name);
      return;
    }
    case AF_TAG_LINK: {
      const TagLink* link = LoadPointer<TagLink>(in);
      if (!link) return;
      // The nested record gets its own scratch copy, so the live link keeps its pointers and its
      // tag id.
      TagLink scratch;
      G_WriteArchiveRecord(g_tagLinkArchiveFields, link, &scratch, sizeof(scratch), file);
      return;
    }
    case AF_WEAPON: {
      const WeaponValue weapon = LoadU32(in);
      char name[G_ARCHIVE_WEAPON_NAME_SIZE] = {};
      // A weapon with index 0 leaves the name empty and is written as a single zero byte. Unlike
      // strings and models, the length byte is always there, since the image holds no flag for it.
      if (BG_GetWeaponIndex(weapon)) BG_GetWeaponName(weapon, name, sizeof(name));
      const uint8_t length = static_cast<uint8_t>(std::strlen(name));
      MemFile_WriteData(file, 1, &length);
      MemFile_WriteData(file, length, name);
      return;
    }
    default:
      return;
  }
}

// Writes one record as its image of size bytes followed by the trailing parts in table order. The
// scratch buffer must hold size bytes.
void G_WriteArchiveRecord(const ArchiveFieldDef* fields, const void* record, void* scratch, size_t size,
                          MemFile* file) {
  const auto* live = static_cast<const uint8_t*>(record);
  auto* copy = static_cast<uint8_t*>(scratch);
  if (copy != live) std::memcpy(copy, live, size);
  for (const ArchiveFieldDef* f = fields; f->kind != AF_END; f++) WriteField1(f, copy, live);
  MemFile_WriteData(file, size, copy);
  // This pass runs on the live record, because the copy now holds flags and indices where the ids
  // and pointers were. It comes after the image because the reader needs the flags to know which
  // parts follow.
  for (const ArchiveFieldDef* f = fields; f->kind != AF_END; f++) WriteField2(f, live, file);
}

// Replaces one field's image value by a live reference, reading any trailing part from the
// archive. A bad index comes back as a message instead of being raised here, so that ReadField can
// first tidy the record; null means success.
const char* G_ResolveArchiveField(const ArchiveFieldDef* field, uint8_t* record, GameStateArchive* archive) {
  uint8_t* p = record + field->offset;
  const uint32_t value = LoadU32(p);  // pointer kinds: only the low word counts
  switch (field->kind) {
    case AF_SCRIPT_STRING: {
      // A text stored as none names no string, whatever the image said.
      const char* text = value ? MemFile_ReadCString(archive->file) : nullptr;
      StoreU32(p, text ? SL_GetString(text, 0) : 0);
      return nullptr;
    }
    case AF_MODEL: {
      const char* name = value ? MemFile_ReadCString(archive->file) : nullptr;
      // The name is looked up among this host's own models, since the sender's pointer never
      // travels.
      StorePointer(p, name ? const_cast<XModel*>(SV_FindModelAsset(name)) : nullptr);
      return nullptr;
    }
    case AF_ENTITY: {
      GameEntity* ent;
      if (const char* error = ResolveSlot(Entities(), MAX_GENTITIES, value, "entity", &ent)) return error;
      StorePointer(p, ent);
      return nullptr;
    }
    case AF_ENTHANDLE: {
      GameEntity* ent;
      if (const char* error = ResolveSlot(Entities(), MAX_GENTITIES, value, "entity", &ent)) return error;
      // The handle is registered where it lives: freeing its entity clears it there.
      auto* handle = reinterpret_cast<EntHandle*>(p);
      *handle = {};
      // The handle is emptied first because the field still holds the image's index, which would
      // otherwise look like an earlier state of the handle.
      EntHandle_SetEnt(handle, ent);
      return nullptr;
    }
    case AF_CLIENT: {
      GameClient* client;
      if (const char* error = ResolveSlot(Clients(), MAX_GAME_CLIENTS, value, "client", &client)) return error;
      StorePointer(p, client);
      return nullptr;
    }
    case AF_AGENT: {
      // Only the agents this level made exist.
      const uint32_t count = static_cast<uint32_t>(std::clamp(G_GetLevel()->maxagents, 0, G_ARCHIVE_MAX_AGENTS));
      AgentRecord* agent;
      // The bound is this level's own agent count, not the writer's fixed maximum, so a level with
      // maxagents at 0 refuses every value but 0.
      if (const char* error = ResolveSlot(Agents(), count, value, "agent", &agent)) return error;
      StorePointer(p, agent);
      return nullptr;
    }
    case AF_VEHICLE: {
      Vehicle* vehicle;
      if (const char* error = ResolveSlot(g_vehicles, G_ARCHIVE_MAX_VEHICLES, value, "vehicle", &vehicle)) return error;
      StorePointer(p, vehicle);
      return nullptr;
    }
    case AF_TURRET: {
      TurretInfo* turret;
      if (const char* error = ResolveSlot(Turrets(), G_ARCHIVE_MAX_TURRETS, value, "turret", &turret)) return error;
      StorePointer(p, turret);
      return nullptr;
    }
    case AF_SCRIPT_OBJECT:
      // The image holds the id Scr_SaveGetId gave out, which is mapped back to this process's
      // object id.
      StoreU16(p, static_cast<uint16_t>(Scr_RestoreGetIdNoCreate(LoadU16(p))));
      return nullptr;
    case AF_SENTIENT: {
      Sentient* sentient;
      if (const char* error = ResolveSlot(Sentient_GetPool(), G_ARCHIVE_MAX_SENTIENTS, value, "sentient", &sentient)) {
        return error;
      }
      StorePointer(p, sentient);
      return nullptr;
    }
    case AF_SENTIENT_HANDLE: {
      Sentient* sentient;
      if (const char* error = ResolveSlot(Sentient_GetPool(), G_ARCHIVE_MAX_SENTIENTS, value, "sentient", &sentient)) {
        return error;
      }
      auto* handle = reinterpret_cast<SentientHandle*>(p);
      *handle = {};
      SentientHandle_SetSentient(handle, sentient);
      return nullptr;
    }
    case AF_PATH_NODE:
      // Node numbers come from Path_NodeToNumber, so its counterpart does the mapping here instead
      // of ResolveSlot.
      StorePointer(p, Path_LoadNode(value));
      return nullptr;
    case AF_BODY:
    case AF_ANIM_TREE:
      // The writer sends nothing but 0 for these kinds, so any other value is refused.
      if (value) return ResolveError("reference", value);
      StorePointer<void>(p, nullptr);
      return nullptr;
    case AF_TAG_LINK: {
      if (!value) {
        StorePointer<void>(p, nullptr);
        return nullptr;
      }
      // The image holds only a flag, so the link needs fresh storage before its own record can be
      // read into it.
      auto* link = static_cast<TagLink*>(MT_Alloc(sizeof(TagLink), G_ARCHIVE_TAGLINK_MEMTREE_TYPE));
      StorePointer(p, link);
      // Goes back through ReadField with the link's table. Its image and tag text lie in the
      // stream at this field's turn, just where WriteField2 put them.
      ReadField(g_tagLinkArchiveFields, link, sizeof(TagLink), archive);
      return nullptr;
    }
    case AF_WEAPON: {
      uint8_t length = 0;
      G_ArchiveRead(&length, 1, archive);
      char name[G_ARCHIVE_WEAPON_NAME_SIZE];
      G_ArchiveRead(name, length, archive);
      name[length] = '\0';
      // A zero length means no weapon and skips the lookup.
      StoreU32(p, length ? G_GetWeaponForName(name) : 0);
      return nullptr;
    }
    default:
      return "unknown field type";
  }
}

// Fills a live record from the stream. Its old contents are overwritten without being released, so
// any references it held must be given back beforehand.
void ReadField(const ArchiveFieldDef* fields, void* record, size_t size, GameStateArchive* archive) {
  auto* live = static_cast<uint8_t*>(record);
  // Declared outside the try so that both failure paths know how far reading came: fields before f
  // are resolved, while f and those after it still hold image values. If the image itself can't be
  // read, f is still the first field and nothing is released.
  const ArchiveFieldDef* f = fields;
  const char* error = nullptr;
  try {
    G_ArchiveRead(live, size, archive);
    for (; f->kind != AF_END; f++) {
      error = G_ResolveArchiveField(f, live, archive);
      if (error) break;
    }
  } catch (const ComErrorJump&) {
    // The data ended inside a field's trailing part: no image value may stay behind as a
    // pointer or an id.
    ReleaseResolvedFields(fields, f, live);
    ClearReferenceFields(f, live);
    throw;
  }
  if (!error) return;
  char text[128];
  std::snprintf(text, sizeof(text), "%s", error);
  // In the entity table, a bad sentient index stops at the fourth entry: client, turret and agent
  // are handled as resolved fields, and everything from sentient on is simply zeroed. Treating the
  // later values as resolved would release string ids that were never taken.
  ReleaseResolvedFields(fields, f, live);
  ClearReferenceFields(f, live);
  // Raised only after the cleanup, because control does not come back to this record afterwards.
  Com_Error(ERR_DROP, "\x1fReadField: %s", text);
}

// Walks the same table as reading does, so a string field added there is released here too. Plain
// pointers and weapon values are left as they are.
void G_FreeRecordFields(const ArchiveFieldDef* fields, void* record) {
  auto* p = static_cast<uint8_t*>(record);
  for (const ArchiveFieldDef* f = fields; f->kind != AF_END; f++) {
    uint8_t* field = p + f->offset;
    if (f->kind == AF_SCRIPT_STRING) {
      const uint32_t id = LoadU32(field);
      if (id) SL_RemoveRefToString(id);
      // Zeroing the id keeps a second call from giving the same reference back twice, since 0 is
      // skipped above.
      StoreU32(field, 0);
    } else if (f->kind == AF_ENTHANDLE) {
      EntHandle h;
      std::memcpy(&h, field, sizeof(h));
      EntHandle_SetEnt(&h, nullptr);
      std::memcpy(field, &h, sizeof(h));
    }
  }
}

void G_FreeClientFields(GameClient* client) { G_FreeRecordFields(g_clientArchiveFields, client); }
void G_FreeEntityFields(GameEntity* ent) { G_FreeRecordFields(g_entityArchiveFields, ent); }
void G_FreeSentientFields(Sentient* sentient) { G_FreeRecordFields(g_sentientArchiveFields, sentient); }
void G_FreeTurretFields(TurretInfo* turret) { G_FreeRecordFields(g_turretArchiveFields, turret); }
