#include "ai/agent/agent_archive.h"

#include <cstddef>
#include <cstring>

#include "ai/agent/agent_movement.h"
#include "ai/agent/agent_pool.h"
#include "ai/ai_enthandle.h"
#include "ai/bot/bot_brain.h"
#include "core/memory/mem_file.h"
#include "game/g_archive_fields.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

// A command's weapons travel by name: the new host's weapon table numbers them its own way.
#define AGENT_CMD_WEAPONS(base)                                                          \
  {static_cast<int32_t>((base) + offsetof(UserCmd, weapon)), AF_WEAPON},                 \
  {                                                                                      \
    static_cast<int32_t>((base) + offsetof(UserCmd, offHandWeapon)), AF_WEAPON           \
  }

const ArchiveFieldDef kSlotCommandFields[] = {AGENT_CMD_WEAPONS(0), {0, AF_END}};
const ArchiveFieldDef kAgentClientFields[] = {
    AGENT_CMD_WEAPONS(offsetof(AgentClient, cmd)),
    AGENT_CMD_WEAPONS(offsetof(AgentClient, oldCmd)),
    {static_cast<int32_t>(offsetof(AgentClient, handle)), AF_ENTHANDLE},
    {0, AF_END},
};
#undef AGENT_CMD_WEAPONS

bool ValidEntityOrNone(uint16_t n) { return n == AGENT_ENTITY_NONE || n < MAX_GENTITIES; }

// The archive's drop error. A client record already read gives its handle back, so that
// nothing of the bad record outlives the failed level start.
void Refuse(int slot, const char* what, long value, AgentClient* readClient) {
  if (readClient) {
    EntHandle_SetEnt(&readClient->handle, nullptr);
    *readClient = AgentClient{};
  }
  G_ArchiveError(0, "\x1fSV_AgentReadArchive: agent %i has a bad %s (%ld)", slot, what, value);
}

// What the slot's game record and entity, read before it, must hold.
const char* CheckSlot(int slot, long* value) {
  const int n = slot + AGENT_FIRST_ENTITY;
  const AgentRecord* record = SV_AgentRecordByIndex(slot);
  const GameEntity* ent = &G_GetEntities()[n];
  *value = n;
  if (!record) return "slot";
  if (SV_AgentSlotByIndex(slot)->entityNum != AGENT_ENTITY_NONE) return "slot listed twice";
  if (record->state.agentNum != n) {
    *value = record->state.agentNum;
    return "entity number";
  }
  // A script may have deleted the agent's entity: the slot stays held until the level ends.
  if (ent->inUse && ent->agent != record) return "entity";
  return nullptr;
}

const char* CheckClient(const AgentClient* client, uint8_t animated, long* value) {
  *value = animated;
  if (animated > 1) return "animated flag";
  *value = AGENT_NAME_SIZE;
  if (!std::memchr(client->name, '\0', sizeof(client->name))) return "name";
  for (uint16_t place : client->usable) {
    *value = place;
    if (!ValidEntityOrNone(place)) return "usable entity";
  }
  return nullptr;
}

}  // namespace

void SV_AgentWriteArchive(int slot, MemFile* file) {
  const AgentSlot* s = SV_AgentSlotByIndex(slot);
  const AgentClient* client = SV_AgentClientByIndex(slot);
  if (!s || !client) return;
  const uint8_t animated = s->animated ? 1 : 0;
  MemFile_WriteData(file, sizeof(animated), &animated);
  MemFile_WriteData(file, sizeof(s->spawnCount), &s->spawnCount);
  UserCmd cmd;
  G_WriteArchiveRecord(kSlotCommandFields, &s->cmd, &cmd, sizeof(cmd), file);
  static AgentClient s_scratch;
  G_WriteArchiveRecord(kAgentClientFields, client, &s_scratch, sizeof(s_scratch), file);
}

void SV_AgentReadArchive(int slot, GameStateArchive* archive) {
  long value = slot;
  if (slot < 0 || slot >= AGENT_MAX_AGENTS) return Refuse(slot, "slot", value, nullptr);
  if (const char* bad = CheckSlot(slot, &value)) return Refuse(slot, bad, value, nullptr);
  AgentSlot* s = SV_AgentSlotByIndex(slot);
  AgentClient* client = SV_AgentClientByIndex(slot);
  uint8_t animated = 0;
  int32_t spawnCount = 0;
  G_ArchiveRead(&animated, sizeof(animated), archive);
  G_ArchiveRead(&spawnCount, sizeof(spawnCount), archive);
  UserCmd cmd;
  ReadField(kSlotCommandFields, &cmd, sizeof(cmd), archive);
  // The handles of the last level went with its entities: the record is read over a clear
  // one, and its handle is registered where it lives.
  *client = AgentClient{};
  ReadField(kAgentClientFields, client, sizeof(*client), archive);
  if (const char* bad = CheckClient(client, animated, &value)) return Refuse(slot, bad, value, client);
  GameEntity* ent = &G_GetEntities()[slot + AGENT_FIRST_ENTITY];
  if (ent->inUse && !SV_AgentRestoreAnimInfo(ent)) {
    return Refuse(slot, "animation class", (ent->s.animWord >> 13) & 0xFu, client);
  }
  s->entityNum = static_cast<uint16_t>(ent->s.number);
  s->ent = ent;
  s->cmd = cmd;
  s->animated = animated;
  s->spawnCount = spawnCount;
}

void SV_AgentFinishRestore() {
  GameEntity* ents = G_GetEntities();
  for (int n = 0; n < MAX_GENTITIES; n++) {
    const GameEntity* ent = &ents[n];
    if (!ent->inUse || !ent->agent) continue;
    const int slot = SV_AgentSlotForEntity(ent);
    const AgentSlot* s = SV_AgentSlotByIndex(slot);
    if (!s || s->ent != ent || SV_AgentRecordByIndex(slot) != ent->agent) {
      G_ArchiveError(0, "\x1fSV_AgentFinishRestore: entity %i names an agent record not its own", n);
    }
  }
  for (int slot = 0; slot < AGENT_MAX_AGENTS; slot++) {
    AgentSlot* s = SV_AgentSlotByIndex(slot);
    if (s->entityNum == AGENT_ENTITY_NONE || !s->ent->inUse) continue;
    GameEntity* ent = s->ent;
    // Neither brains nor movement blocks are archived: a player-like agent thinks afresh, an
    // animated one starts its movement afresh, from where it stands.
    if (!s->animated) {
      if (BotBrain* brain = BotBrain_ForEntity(ent)) {
        BotBrain_Init(brain, ent);
        BotBrain_Reinit(brain);
        brain->prevCmd = &s->cmd;
      }
    } else {
      SV_AgentInitMovement(SV_AgentMoveBlockByIndex(slot), ent);
    }
    SV_AgentRestoreDestructible(ent);
  }
}
