// The game-state section of a host migration's archive, mutated: a section written from a small
// level (players, an entity with texts and a handle, a HUD element, an objective, an avoidance
// area around the entity, the server physics world) is the seed;
// each input patches it and the patched bytes are read back into the level. Every count, index
// and string the reader meets is outside input: it may only raise its error.
//
// Input: repeated records {u32 offset, u8 value}: the byte at offset (modulo the seed's length)
// becomes value; a record whose offset has bit 31 set cuts the data at that offset instead.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "g_fuzz_support.h"
#include <vector>

#include "ai/ai_badplace.h"
#include "ai/ai_enthandle.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/memory/mem_file.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "game/g_archive.h"
#include "game/g_archive_fields.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_hud_elem.h"
#include "physics/phys_world.h"
#include "script/scr_class.h"
#include "script/scr_memory.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "server/server.h"

namespace {

constexpr int kPlayers = 2;
std::vector<uint8_t> s_seed;
GameClient s_clients[MAX_GAME_CLIENTS];

// The level every input starts from.
void Fuzz_ResetLevel() {
  GameEntity* ents = G_GetEntities();
  for (int i = 0; i < MAX_GENTITIES; i++) {
    if (ents[i].inUse) G_FreeEntityFields(&ents[i]);
  }
  std::memset(ents, 0, sizeof(GameEntity) * MAX_GENTITIES);
  std::memset(s_clients, 0, sizeof(s_clients));
  EntHandle_Init();
  HudElem_FreeAll();
  BadPlace_ClearAll();
  GameLevel* level = G_GetLevel();
  level->gentities = ents;
  level->clients = s_clients;
  level->maxclients = MAX_GAME_CLIENTS;
  level->num_entities = FIRST_REUSED_ENTITY;
  std::memset(level->objectives, 0, sizeof(level->objectives));
  for (int i = 0; i < kPlayers; i++) {
    ents[i].inUse = 1;
    ents[i].s.number = static_cast<uint16_t>(i);
    ents[i].client = &s_clients[i];
    s_clients[i].connected = 2;
  }
}

std::vector<uint8_t> Fuzz_WriteSeed() {
  Fuzz_ResetLevel();
  GameEntity* ents = G_GetEntities();
  GameEntity* crate = &ents[FIRST_REUSED_ENTITY];
  crate->inUse = 1;
  crate->s.number = FIRST_REUSED_ENTITY;
  crate->classname = SL_GetString("script_model", 0);
  crate->attachTagNames[0] = SL_GetString("tag_origin", 0);
  EntHandle_SetEnt(&crate->owner, &ents[1]);
  G_GetLevel()->num_entities = FIRST_REUSED_ENTITY + 1;
  G_GetLevel()->objectives[2].type = 1;
  G_GetLevel()->objectives[2].entityNum = FIRST_REUSED_ENTITY;
  HudElem_Alloc(1, 0);
  BadPlace area{};
  area.name = SL_GetString("crate_area", 0);
  area.kind = BADPLACE_VOLUME;
  area.teamMask = 2;
  area.volume.entity = crate;
  area.volume.radius = 96.0f;
  BadPlace_Restore(5, &area);
  SL_RemoveRefToString(area.name);
  static std::vector<uint8_t> buffer(1 << 20);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  G_WriteArchiveGameState(&file);
  MemFile_StartSegment(&file, -1, 0);
  // The section's bytes as a reader sees them: read until the data ends.
  std::vector<uint8_t> section;
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  try {
    ComErrorJumpPoint jumpPoint;
    MemFile_BeginSegmentRead(&file, 1);
    for (;;) {
      uint8_t b = 0;
      MemFile_ReadData(&file, 1, &b);
      if (file.failed) break;
      section.push_back(b);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  MemFile_BeginSegmentRead(&file, -1);
  return section;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fuzz_StartGameScripts();
  Dvar_Init();
  Phys_Startup();
  Phys_CreateServerWorld();
  g_svs.clientCount = MAX_GAME_CLIENTS;
  s_seed = Fuzz_WriteSeed();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = s_seed;
  for (size_t i = 0; i + 5 <= size; i += 5) {
    uint32_t offset;
    std::memcpy(&offset, data + i, sizeof(offset));
    if (offset & 0x80000000u) {
      bytes.resize((offset & 0x7FFFFFFFu) % (bytes.size() + 1));
    } else if (!bytes.empty()) {
      bytes[offset % bytes.size()] = data[i + 4];
    }
  }
  Fuzz_ResetLevel();
  static std::vector<uint8_t> buffer;
  buffer.assign(bytes.size() + 256, 0);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  MemFile_WriteData(&file, bytes.size(), bytes.data());
  MemFile_StartSegment(&file, -1, 0);
  if (file.failed) return 0;
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  GameStateArchive archive{};
  archive.file = &file;
  try {
    ComErrorJumpPoint jumpPoint;
    MemFile_BeginSegmentRead(&file, 1);
    SV_LoadHistoryState(&archive);
    MemFile_BeginSegmentRead(&file, -1);
  } catch (const ComErrorJump&) {
    MemFile_BeginSegmentRead(&file, -1);
    Com_ResetErrorState();
  }
  return 0;
}
