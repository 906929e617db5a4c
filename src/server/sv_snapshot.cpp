/*
 * Builds a client's snapshot from a world frame, shared by clients that view the same time, and
 * the client's own player state, scores and omnvars. SV_BuildClientSnapshot drives it: it looks
 * for a shared frame of the wanted time and, if there is none, builds one from the live world or
 * the archive. Entity states sit in reference-counted blocks reached through a ring, and frames
 * hold running entry numbers that go stale as the rings move on, so an old frame must be checked
 * before its entries are read. SV_InitSnapshotEntityPool has to fill the free list before the
 * first store.
 */
#include "server/sv_snapshot.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/config/dvar.h"
#include "game/g_client.h"
#include "game/g_level.h"
#include "game/g_omnvar.h"
#include "game/g_utils.h"
#include "game/g_snapshot_parts.h"
#include "net/net_adr.h"
#include "net/net_const_baselines.h"
#include "net/net_const_strings.h"
#include "net/omnvar.h"
#include "server/server.h"
#include "server/sv_archive.h"
#include "server/sv_init.h"
#include "server/sv_snapshot_local.h"

SvSnapshotGlobals g_svSnap;

// The pool

namespace {

// The test limit can only lower the pool: with 100 blocks configured, a limit of 16 leaves 16,
// while a limit of 0 leaves the 100.
int SV_BlockCapacity() {
  const int configured = std::min(g_svs.numSnapshotEntityBlocks, SV_MAX_SNAPSHOT_BLOCKS);
  return g_svSnap.blockLimit > 0 ? std::min(configured, g_svSnap.blockLimit) : configured;
}

// The reference count lives inside the block itself, in the bytes at unsentTail. The store's
// comparison stops before that field, so a count never makes equal states differ. Copying a whole
// state into a block overwrites the count, which must then be set again.
uint16_t& SV_BlockRefs(uint16_t block) {
  return *reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(&g_svSnap.blocks[block]) +
                                      offsetof(EntityState, unsentTail));
}

int SV_EntityRingSize() { return std::min(g_svs.numSnapshotEntities, SV_MAX_SNAPSHOT_ENTITY_ENTRIES); }

// The count is the number of ring entries that name the block. The block goes back to the free
// list when the last of them is released.
void SV_ReleaseBlock(uint16_t block) {
  uint16_t& refs = SV_BlockRefs(block);
  if (refs > 1) {
    refs--;
    return;
  }
  refs = 0;
  g_svSnap.freeList[g_svSnap.freeCount++] = block;
}

// Call this for the oldest live entry only. The live range is derived from liveSnapshotEntities,
// so lowering it drops the oldest entry from the range whatever number was passed.
void SV_ReleaseEntry(int32_t entry) {
  SV_ReleaseBlock(g_svSnap.entityRing[entry % SV_EntityRingSize()]);
  g_svSnap.liveSnapshotEntities--;
}

}  // namespace

void SV_InitSnapshotEntityPool() {
  std::memset(g_svSnap.blocks, 0, sizeof(g_svSnap.blocks));
  const int capacity = SV_BlockCapacity();
  g_svSnap.freeCount = 0;
  // Handed out from the low numbers first.
  for (int i = capacity - 1; i >= 0; i--) g_svSnap.freeList[g_svSnap.freeCount++] = static_cast<uint16_t>(i);
  g_svSnap.liveSnapshotEntities = 0;
  std::memset(g_svSnap.sharedTimes, 0, sizeof(g_svSnap.sharedTimes));
  g_svSnap.nextSharedSnapshotFrame = 0;
  // INT_MIN marks the initial entity list as not built; the next live frame that has to be built
  // then builds the list first.
  g_svSnap.initialBuiltTime = INT_MIN;
  g_svSnap.nextQualityTime = 0;
}

void SV_SetSnapshotBlockLimitForTest(int limit) {
  g_svSnap.blockLimit = limit;
  SV_InitSnapshotEntityPool();
}

// The live entries are the last ones handed out: with nextSnapshotEntities at 5000 and 1200 live,
// entries 3800 to 4999 can be read.
int32_t SV_OldestLiveEntity() { return g_svs.nextSnapshotEntities - g_svSnap.liveSnapshotEntities; }

const EntityState* SV_GetSnapshotEntity(int32_t entry) {
  if (entry < SV_OldestLiveEntity() || entry >= g_svs.nextSnapshotEntities) return nullptr;
  return &g_svSnap.blocks[g_svSnap.entityRing[entry % SV_EntityRingSize()]];
}

int SV_GetSnapshotBlockRefCount(int32_t entry) {
  if (!SV_GetSnapshotEntity(entry)) return 0;
  return SV_BlockRefs(g_svSnap.entityRing[entry % SV_EntityRingSize()]);
}

int SV_GetSnapshotBlocksInUse() { return SV_BlockCapacity() - g_svSnap.freeCount; }
int32_t SV_GetLiveSnapshotEntities() { return g_svSnap.liveSnapshotEntities; }

// The oldest entry some client may still use as a delta base; -1 when none is needed.
static int32_t SV_OldestNeededEntity() {
  const int multiplierLimit = Dvar_GetIntByHash(SV_DVAR_ENTITY_BLOCK_MULTIPLIER);
  const int backup = g_svs.frameBackup;
  int32_t oldest = -1;
  auto consider = [&oldest](const ClientSnapshotFrame* f) {
    if (f->firstEntity > 0 && (oldest < 0 || f->firstEntity < oldest)) oldest = f->firstEntity;
  };
  for (int i = 0; i < g_svs.clientCount; i++) {
    const ServerClient* c = &g_svs.clients[i];
    if (c->state != CS_ACTIVE || !c->initialSnapshotAcked || c->snapshotIntervalMultiplier > multiplierLimit) continue;
    const int32_t current = static_cast<int32_t>(c->netchan.outgoingSequence);
    // With a recent delta base, only the frames from that base up to the message before the
    // current one matter. Without one, or with one too old, each frame in the client's ring is
    // considered, which can hold entries longer.
    if (c->deltaMessage >= 0 && current - c->deltaMessage < backup - 1) {
      for (int32_t m = c->deltaMessage; m < current; m++) consider(&c->frames[m & g_svs.frameMask]);
      const ClientSnapshotFrame* f = &c->frames[current & g_svs.frameMask];
      if (!f->entitiesSaved) consider(f);
    } else {
      for (int k = 0; k < backup; k++) consider(&c->frames[k]);
    }
  }
  return oldest;
}

// Before each store: what no client can use any more goes, and with the pool empty or the ring
// full the oldest entries go whatever the clients hold.
static void SV_ReleaseSnapshotEntities() {
  const int32_t needed = g_svSnap.neededEntity;
  while (g_svSnap.liveSnapshotEntities > 0) {
    const int32_t oldest = SV_OldestLiveEntity();
    // With a block free, only entries older than neededEntity go. With none free, the loop runs on
    // until a block is freed, which may take several entries, because releasing an entry of a
    // shared block only lowers its count.
    if (g_svSnap.freeCount > 0 && !(needed >= 0 && oldest < needed)) break;
    SV_ReleaseEntry(oldest);
  }
  // A store adds one entry, so one release is enough to keep the new entry from landing on a live
  // entry's place in the ring.
  if (g_svSnap.liveSnapshotEntities >= SV_EntityRingSize()) SV_ReleaseEntry(SV_OldestLiveEntity());
}

static bool SV_StoreSnapshotEntity(const EntityState* state, int32_t previousEntry) {
  const int32_t i = g_svs.nextSnapshotEntities;
  SV_ReleaseSnapshotEntities();
  // Tested after the release above, which may have dropped the previous entry. When the state is
  // unchanged the new entry shares the old block, so an entity that stays the same for 10 ticks
  // can take 10 ring entries but one block.
  if (previousEntry >= SV_OldestLiveEntity() && previousEntry < i) {
    const uint16_t block = g_svSnap.entityRing[previousEntry % SV_EntityRingSize()];
    if (std::memcmp(&g_svSnap.blocks[block], state, offsetof(EntityState, unsentTail)) == 0) {
      SV_BlockRefs(block)++;
      g_svSnap.entityRing[i % SV_EntityRingSize()] = block;
      g_svSnap.liveSnapshotEntities++;
      g_svs.nextSnapshotEntities++;
      return true;
    }
  }
  if (g_svSnap.freeCount == 0) return false;  // every block is a base some client holds
  const uint16_t block = g_svSnap.freeList[--g_svSnap.freeCount];
  g_svSnap.blocks[block] = *state;
  SV_BlockRefs(block) = 1;
  g_svSnap.entityRing[i % SV_EntityRingSize()] = block;
  g_svSnap.liveSnapshotEntities++;
  g_svs.nextSnapshotEntities++;
  return true;
}

// Shared frames

static bool SV_EntityIsSent(const GameEntity* ent) {
  return ent->inUse && ent->linked && !(ent->svFlags & 1) && ent->s.clientMask != 0xFFFFFFFFu;
}

static const GameEntity* SV_GameEntity(int n) { return &g_sv.gentities[n]; }

static const GameClient* SV_GameClient(int n) {
  return reinterpret_cast<const GameClient*>(g_sv.gameClients + static_cast<size_t>(n) * g_sv.gameClientSize);
}

static int SV_FindPreviousSharedFrame(int slot) {
  const int backup = g_svs.frameBackup;
  int look = slot;
  // Steps back from slot and wraps: with 4 slots and slot 0 it looks at 3, 2 and 1. If none has
  // the last tick's time, the last slot looked at is returned. That can cost shared blocks but not
  // wrong states, as the store compares contents before it shares.
  for (int k = 0; k < backup - 1; k++) {
    look = (look - 1 + backup) % backup;
    if (g_svSnap.sharedTimes[look] == g_svs.time - SV_TICK_MSEC) return look;
  }
  return look;
}

static void SV_BuildSharedSnapshotFrame(int32_t t) {
  const int backup = g_svs.frameBackup;
  const int s = g_svSnap.nextSharedSnapshotFrame;
  const int prevSlot = SV_FindPreviousSharedFrame(s);
  // Copied before slot s is cleared below, because with a frameBackup of 1 the search returns s
  // itself.
  const SharedSnapshotFrame prev = g_svSnap.shared[prevSlot];
  g_svSnap.sharedTimes[s] = t;
  SharedSnapshotFrame* f = &g_svSnap.shared[s];
  *f = SharedSnapshotFrame{};
  g_svSnap.nextSharedSnapshotFrame = (s + 1) % backup;
  f->firstEntity = g_svs.nextSnapshotEntities;
  f->firstClient = g_svs.nextSnapshotClients;
  f->firstAgent = g_svs.nextSnapshotAgents;
  f->scriptableIndex = static_cast<int32_t>(g_svs.nextSnapshotScriptables);
  // One value serves all stores of this frame, since the clients' frames do not change while it is
  // built.
  g_svSnap.neededEntity = SV_OldestNeededEntity();
  // Both lists are sorted by number: the cursor over the previous tick's entries only moves on.
  const bool prevLive = prev.numEntities > 0 && prev.firstEntity >= SV_OldestLiveEntity();
  int cursor = 0;
  int count = 0;
  for (int n = 0; n < g_sv.numEntities && count < SV_MAX_SNAPSHOT_ENTITIES; n++) {
    const GameEntity* ent = SV_GameEntity(n);
    if (!SV_EntityIsSent(ent)) continue;
    int32_t previous = -1;
    // If the last tick had 3, 7, 9 and this one has 3, 8, 9, then 3 matches, 8 passes over 7 and
    // stops at 9 without a match, and 9 matches. An entry that has been released meanwhile also
    // ends the search, and the entity is stored without a previous one.
    while (prevLive && cursor < prev.numEntities) {
      const EntityState* p = SV_GetSnapshotEntity(prev.firstEntity + cursor);
      if (!p || p->number > n) break;
      cursor++;
      if (p->number == n) {
        previous = prev.firstEntity + cursor - 1;
        break;
      }
    }
    // A failed store ends the list, so numEntities counts only stored entries and they follow
    // firstEntity without gaps.
    if (!SV_StoreSnapshotEntity(&ent->s, previous)) break;
    count++;
  }
  if (count >= 600) g_svSnap.entityCount600++;
  if (count >= SV_MAX_SNAPSHOT_ENTITIES) g_svSnap.entityCount1024++;
  f->numEntities = count;
  const int clientRing = std::min(g_svs.numSnapshotClients, SV_MAX_SNAPSHOT_CLIENT_ENTRIES);
  for (int i = 0; i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state < CS_CONNECTED || !g_sv.gameClients) continue;
    g_svSnap.clientRing[g_svs.nextSnapshotClients % clientRing] = SV_GameClient(i)->cs;
    g_svs.nextSnapshotClients++;
    f->numClients++;
  }
  const GameLevel* level = G_GetLevel();
  const int agentRing = std::min(g_svs.numSnapshotAgents, SV_MAX_SNAPSHOT_AGENT_ENTRIES);
  for (int a = 0; level->agents && a < level->maxagents; a++) {
    if (level->agents[a].state.agentNum == ENTITYNUM_NONE) continue;
    g_svSnap.agentRing[g_svs.nextSnapshotAgents % agentRing] = level->agents[a].state;
    g_svs.nextSnapshotAgents++;
    f->numAgents++;
  }
  const int scriptRing = std::min(g_svs.numSnapshotScriptables, SV_MAX_SNAPSHOT_SCRIPTABLE_ENTRIES);
  std::memcpy(g_svSnap.scriptableRing[g_svs.nextSnapshotScriptables % scriptRing], G_GetScriptablePartNetState(),
              G_SCRIPTABLE_STATE_SIZE);
  g_svs.nextSnapshotScriptables++;
  f->hasScriptables = 1;
}

// The archive's entities come without the previous tick's blocks to share: each is stored anew.
bool SV_BuildArchivedSnapshotFrame(int32_t t) {
  const int s = g_svSnap.nextSharedSnapshotFrame;
  // Time 0 marks the slot as empty until the frame is complete. If the archive has nothing for
  // that time, the slot stays empty and nextSharedSnapshotFrame is not advanced, so the next build
  // uses the same slot.
  g_svSnap.sharedTimes[s] = 0;
  int32_t archiveTime = g_svs.time - t;
  const CachedSnapshotFrame* archived = SV_GetArchivedSnapshotAtTime(&archiveTime);
  if (!archived) return false;
  const CachedSnapshotFrame frame = *archived;
  SharedSnapshotFrame* f = &g_svSnap.shared[s];
  *f = SharedSnapshotFrame{};
  g_svSnap.nextSharedSnapshotFrame = (s + 1) % g_svs.frameBackup;
  f->firstEntity = g_svs.nextSnapshotEntities;
  f->firstClient = g_svs.nextSnapshotClients;
  f->firstAgent = g_svs.nextSnapshotAgents;
  f->scriptableIndex = static_cast<int32_t>(g_svs.nextSnapshotScriptables);
  g_svSnap.neededEntity = SV_OldestNeededEntity();
  for (int k = 0; k < frame.numEntities && f->numEntities < SV_MAX_SNAPSHOT_ENTITIES; k++) {
    const ArchivedEntity* e = SV_CachedSnapshotEntity(frame.firstEntity + k);
    if (e->archFlags & 1) continue;
    if (!SV_StoreSnapshotEntity(&e->s, -1)) break;
    f->numEntities++;
  }
  const int clientRing = std::min(g_svs.numSnapshotClients, SV_MAX_SNAPSHOT_CLIENT_ENTRIES);
  for (int k = 0; k < frame.numClients; k++) {
    g_svSnap.clientRing[g_svs.nextSnapshotClients % clientRing] = SV_CachedSnapshotClient(frame.firstClient + k)->cs;
    g_svs.nextSnapshotClients++;
    f->numClients++;
  }
  const int agentRing = std::min(g_svs.numSnapshotAgents, SV_MAX_SNAPSHOT_AGENT_ENTRIES);
  for (int k = 0; k < frame.numAgents; k++) {
    g_svSnap.agentRing[g_svs.nextSnapshotAgents % agentRing] = *SV_CachedSnapshotAgent(frame.firstAgent + k);
    g_svs.nextSnapshotAgents++;
    f->numAgents++;
  }
  const int scriptRing = std::min(g_svs.numSnapshotScriptables, SV_MAX_SNAPSHOT_SCRIPTABLE_ENTRIES);
  std::memcpy(g_svSnap.scriptableRing[g_svs.nextSnapshotScriptables % scriptRing],
              SV_CachedSnapshotScriptable(frame.scriptableIndex), G_SCRIPTABLE_STATE_SIZE);
  g_svs.nextSnapshotScriptables++;
  f->hasScriptables = 1;
  g_svSnap.sharedTimes[s] = t;
  return true;
}

// The rings for entities, agents, clients and scriptables move on at different speeds, so a frame
// is usable only while all four still hold its first entry. Testing the first is enough because
// the oldest entries go first. The 64-bit sum cannot overflow.
static bool SV_SharedFrameUsable(const SharedSnapshotFrame* f) {
  return f->firstEntity >= SV_OldestLiveEntity() &&
         f->firstAgent >= g_svs.nextSnapshotAgents - g_svs.numSnapshotAgents &&
         f->firstClient >= g_svs.nextSnapshotClients - g_svs.numSnapshotClients &&
         static_cast<int64_t>(g_svs.nextSnapshotScriptables) <=
             static_cast<int64_t>(f->scriptableIndex) + g_svs.numSnapshotScriptables;
}

// Frames are matched by time alone, so a client viewing the past can get a live frame that was
// built at that time, without a trip to the archive. Time 0 never matches, as it means an empty
// slot. A matching frame whose entries are gone is marked empty on the way.
static const SharedSnapshotFrame* SV_FindSharedFrame(int32_t t) {
  for (int k = 0; k < g_svs.frameBackup; k++) {
    if (g_svSnap.sharedTimes[k] != t || t == 0) continue;
    if (SV_SharedFrameUsable(&g_svSnap.shared[k])) return &g_svSnap.shared[k];
    g_svSnap.sharedTimes[k] = 0;
  }
  return nullptr;
}

// Collects the list a client is sent until it has acknowledged an initial snapshot: linked
// entities numbered from MAX_GAME_CLIENTS up whose clientMask is 0. Each client's delta base and
// acknowledgement are reset as well, so nobody continues from an earlier list.
void SV_BuildInitialSnapshotEntities() {
  int count = 0;
  for (int n = MAX_GAME_CLIENTS; g_sv.gentities && n < g_sv.numEntities && count < SV_MAX_SNAPSHOT_ENTITIES; n++) {
    const GameEntity* ent = SV_GameEntity(n);
    if (!ent->inUse || !ent->linked || ent->s.clientMask != 0 || (ent->svFlags & 1)) continue;
    g_svSnap.initialEntities[count++] = ent->s;
  }
  if (count >= 600) g_svSnap.entityCount600++;
  if (count >= SV_MAX_SNAPSHOT_ENTITIES) g_svSnap.entityCount1024++;
  g_svSnap.initialSnapshotEntityCount = count;
  std::memcpy(g_svSnap.initialScriptable, G_GetScriptablePartNetState(), G_SCRIPTABLE_STATE_SIZE);
  g_svSnap.initialBuiltTime = g_svs.time;
  const bool current = ConstBaselines_Exist(Dvar_GetStringByHash(SV_DVAR_MAP_NAME),
                                            Dvar_GetStringByHash(SV_DVAR_GAME_TYPE)) &&
                       ConstBaselines_GetCount() > 0;
  ConstBaselines_SetFlag(current);
  for (int i = 0; i < g_svs.clientCount; i++) {
    g_svs.clients[i].deltaMessage = -1;
    g_svs.clients[i].initialSnapshotAcked = 0;
  }
}

// Frames of one client

int SV_CheckSnapshotFrameStores(const ServerClient* client, const ClientSnapshotFrame* f) {
  // The initial list is kept outside the rings, so a frame that refers to it is not subject to the
  // release checks below.
  if (f->firstEntity == SV_INITIAL_SNAPSHOT_ENTITIES) return SV_FRAME_INITIAL;
  // A saved copy outlasts the ring entries, but it counts only if it was made for this very
  // message.
  const bool saved = f->entitiesSaved && g_svSnap.savedMessage[SV_ClientNumFor(client)] == f->messageNum;
  if (f->numEntities && f->firstEntity < SV_OldestLiveEntity() && !saved) return SV_FRAME_ENTITIES_RELEASED;
  if (f->firstClient < g_svs.nextSnapshotClients - g_svs.numSnapshotClients) return SV_FRAME_CLIENTS_RELEASED;
  if (f->firstAgent < g_svs.nextSnapshotAgents - g_svs.numSnapshotAgents) return SV_FRAME_AGENTS_RELEASED;
  // With room for 32 states, the one at index 100 is still held when the counter stands at 132 and
  // is gone at 133.
  if (f->hasScriptables && f->scriptableIndex != SV_NO_SCRIPTABLES &&
      static_cast<int64_t>(g_svs.nextSnapshotScriptables) - f->scriptableIndex > g_svs.numSnapshotScriptables) {
    return SV_FRAME_SCRIPTABLES_RELEASED;
  }
  if (g_svSnap.nextSnapshotOmnvars - f->omnvarIndex > g_svs.numSnapshotOmnvars) return SV_FRAME_OMNVARS_RELEASED;
  return SV_FRAME_VALID;
}

// False can mean two things, so found separates a message sent without killcam from one that is
// not among the 32 remembered.
static bool SV_SentWithKillcam(const ServerClient* c, uint32_t message, bool* found) {
  for (int k = 0; k < 32; k++) {
    if (c->snapshot.sentMessages[k] == message) {
      *found = true;
      return c->snapshot.sentKillcam[k] != 0;
    }
  }
  *found = false;
  return false;
}

// On the first snapshot after a client stops spectating a killcam, this picks the newest
// acknowledged message that was sent without killcam as the delta base. The choice is kept in the
// client's bookkeeping and replaces deltaMessage on later snapshots too, until the client
// acknowledges one sent since the switch.
static void SV_ChooseDeltaAfterKillcam(ServerClient* c, int clientNum) {
  const int32_t current = static_cast<int32_t>(c->netchan.outgoingSequence);
  const bool spectating = g_sv.gameClients && SV_GameClient(clientNum)->spectatekillcam != 0;
  ClientSnapshotBookkeeping* b = &c->snapshot;
  if (c->deltaMessage >= 0 && b->lastSpectateKillcam && !spectating) {
    const uint32_t count = std::min<uint32_t>(c->ackCount, SV_ACK_RING_SIZE);
    for (uint32_t k = 0; k < count; k++) {
      const uint32_t ack = c->ackRing[(c->ackCount - 1 - k) & (SV_ACK_RING_SIZE - 1)];
      if (current - static_cast<int32_t>(ack) >= g_svs.frameBackup - 1) continue;
      bool found = false;
      if (SV_SentWithKillcam(c, ack, &found) || !found) continue;
      b->killcamSwitch = 1;
      b->killcamBaseMessage = static_cast<int32_t>(ack);
      b->killcamChosenAt = current;
      break;
    }
  }
  // Say message 500 made the choice and the base is 470. A deltaMessage of 498 is still from
  // before the switch and is replaced by 470; once it reaches 500 the override ends. It also ends
  // when the base gets too old or its stores are released, and deltaMessage then stays as it is.
  if (b->killcamSwitch && c->deltaMessage >= 0 && c->deltaMessage < b->killcamChosenAt) {
    const ClientSnapshotFrame* base = &c->frames[b->killcamBaseMessage & g_svs.frameMask];
    if (current - b->killcamBaseMessage < g_svs.frameBackup - 1 &&
        SV_CheckSnapshotFrameStores(c, base) == SV_FRAME_VALID) {
      c->deltaMessage = b->killcamBaseMessage;
    } else {
      b->killcamSwitch = 0;
    }
  } else {
    b->killcamSwitch = 0;
  }
  b->lastSpectateKillcam = spectating ? 1 : 0;
}

static uint32_t SV_QualityOf(int ping) {
  // The higher limit has to be tested first: with limits of 200 and 100, a ping of 250 gives 2,
  // but in the other order it would stop at 1.
  if (ping > Dvar_GetIntByHash(SV_DVAR_QUALITY_POOR)) return 2;
  if (ping > Dvar_GetIntByHash(SV_DVAR_QUALITY_FAIR)) return 1;
  return 0;
}

// Reads the game clients without a null test, so the caller must have made sure that they exist.
static void SV_UpdateConnectionQuality() {
  const GameLevel* level = G_GetLevel();
  g_svSnap.nextQualityTime = level->time + 2000;
  int lowestRemote = -1;
  for (int k = 0; k < level->numConnectedClients && k < 64 && k < MAX_GAME_CLIENTS; k++) {
    const int i = level->sortedClients[k];
    if (i >= g_svs.clientCount || NET_IsLocalAddress(g_svs.clients[i].netchan.remoteAddress)) continue;
    const int ping = g_svs.clients[i].medianPing;
    if (lowestRemote < 0 || ping < lowestRemote) lowestRemote = ping;
  }
  for (int i = 0; i < g_svs.clientCount && i < MAX_GAME_CLIENTS; i++) {
    const ServerClient* c = &g_svs.clients[i];
    if (SV_GameClient(i)->connected < G_CONNECTION_CONNECTED || c->clientKind == SV_CLIENT_KIND_BOT) {
      g_svSnap.quality[i] = 0;
      continue;
    }
    int ping = c->medianPing;
    // A local client has no network path to measure, so it is rated by the best remote ping: with
    // remote clients at 40 and 90 it counts as 40. With no remote client its own median is used.
    if (NET_IsLocalAddress(c->netchan.remoteAddress) && lowestRemote >= 0) ping = lowestRemote;
    g_svSnap.quality[i] = SV_QualityOf(ping);
  }
}

static void SV_AddMatchStateToSnapshot(ClientSnapshotFrame* f, int k) {
  ClientScoreBlock* m = &f->matchState;
  *m = ClientScoreBlock{};
  if (!g_sv.gameClients) return;
  const GameLevel* level = G_GetLevel();
  m->teamValues[0] = static_cast<uint32_t>(level->teamScores[TEAM_AXIS]);
  m->teamValues[1] = static_cast<uint32_t>(level->teamScores[TEAM_ALLIES]);
  // The ratings are shared by all recipients and refreshed by whichever snapshot comes first after
  // the time is up: a refresh at level time 10000 is followed by the next one after 12000.
  if (G_GetLevel()->time > g_svSnap.nextQualityTime) SV_UpdateConnectionQuality();
  // This flag belongs to the client receiving the snapshot, not to the one described by a record,
  // so two recipients can get different values for the same record.
  const bool showStreaks = G_GetClientUserinfoFlag(k);
  for (int i = 0; i < g_svs.clientCount && i < MSG_MAX_CLIENTS; i++) {
    const GameClient* gc = SV_GameClient(i);
    ClientScoreRecord* r = &m->records[i];
    r->a = static_cast<uint8_t>(gc->sessionstate);
    r->b = gc->scoreboard[0];
    r->c = gc->scoreboard[1];
    r->d = gc->scoreboard[2];
    r->e = gc->scoreboard[3];
    r->f = gc->scoreboard[4];
    r->g = gc->scoreboard[5];
    r->h = showStreaks ? gc->scoreboard[6] : 0;
    r->i = gc->scoreboard[7];
    m->smallValues[i] = gc->connected < G_CONNECTION_CONNECTED ? 0 : g_svSnap.quality[i];
  }
}

OmnvarSlot* SV_OmnvarEntry(int32_t index) {
  // At least 1, so the modulo never divides by zero. The second modulo brings negative indexes
  // into range: with a ring of 8, index -1 gives -1, then 7.
  const int ring = std::max(1, std::min(g_svs.numSnapshotOmnvars, SV_MAX_SNAPSHOT_OMNVAR_ENTRIES));
  return g_svSnap.omnvarRing[((index % ring) + ring) % ring];
}

static void SV_AddOmnvarsToSnapshot(ClientSnapshotFrame* f, int k) {
  // Each client snapshot takes a ring entry of its own, with the global omnvars first and the
  // client's own after them. The index is stored in the frame so that the entry can be found again
  // later.
  f->omnvarIndex = g_svSnap.nextSnapshotOmnvars;
  OmnvarSlot* entry = SV_OmnvarEntry(g_svSnap.nextSnapshotOmnvars);
  const int globals = Omnvar_GetGlobalCount();
  const int perClient = Omnvar_GetPlayerStateStartIndex() - globals;
  std::memcpy(entry, G_GetGlobalOmnvars(), sizeof(OmnvarSlot) * static_cast<size_t>(globals));
  const OmnvarSlot* own = G_GetClientOmnvars(k);
  if (own) {
    // A negative count would turn into a huge size in the unsigned cast, hence the floor of 0.
    std::memcpy(entry + globals, own, sizeof(OmnvarSlot) * static_cast<size_t>(std::max(0, perClient)));
  } else {
    Omnvar_CopyClientDefaults(entry + globals);
  }
  g_svSnap.nextSnapshotOmnvars++;
}

void SV_BuildClientSnapshot(ServerClient* c) {
  const int k = SV_ClientNumFor(c);
  SV_ChooseDeltaAfterKillcam(c, k);
  int32_t t = g_svs.time;
  int32_t a = g_sv.gameClients ? SV_GameClient(k)->archivetime : 0;
  if (a) t = g_svs.time - a;
  const int32_t current = static_cast<int32_t>(c->netchan.outgoingSequence);
  const ClientSnapshotFrame* d = nullptr;
  if (c->deltaMessage >= 0 && current - c->deltaMessage < g_svs.frameBackup) {
    d = &c->frames[c->deltaMessage & g_svs.frameMask];
  }
  const SharedSnapshotFrame* shared = nullptr;
  // The first pass looks for a frame and builds one if there is none; the second only looks again,
  // so a frame that is unusable right after its build does not cause endless rebuilding.
  for (int attempt = 0; attempt < 2 && !shared; attempt++) {
    shared = SV_FindSharedFrame(t);
    if (shared) break;
    if (attempt == 1) break;
    if (a == 0) {
      // The list is kept from the map's spawn: rebuilding it resets every client's delta base,
      // so a rebuild every tick would leave no snapshot a delta.
      if (g_svSnap.initialBuiltTime == INT_MIN) SV_BuildInitialSnapshotEntities();
      SV_BuildSharedSnapshotFrame(t);
    } else if (!SV_BuildArchivedSnapshotFrame(t)) {
      // The archive no longer holds that time: back to the live world.
      G_SetClientArchiveTime(k, 0);
      a = 0;
      t = g_svs.time;
      // The loop's increment makes this 0, which gives the live world both passes. It cannot
      // repeat, because a is now 0 and the archive branch is no longer reached.
      attempt = -1;
    }
  }
  // Leaves before the client's frame is touched, so the slot for this message keeps its earlier
  // contents.
  if (!shared) return;
  ClientSnapshotFrame* f = &c->frames[current & g_svs.frameMask];
  f->serverTime = t;
  f->archiveTime = a;
  f->numClients = shared->numClients;
  f->firstClient = shared->firstClient;
  f->numAgents = shared->numAgents;
  f->firstAgent = shared->firstAgent;
  // The slot is reused from an older message, whose saved entities do not belong to this one.
  f->entitiesSaved = 0;
  if (d) {
    if (d->firstEntity == SV_INITIAL_SNAPSHOT_ENTITIES) {
      // A delta base that was an initial snapshot proves the client has the initial list. As this
      // is set before the test below, the present snapshot already carries the shared entities.
      c->initialSnapshotAcked = 1;
    } else {
      c->snapshotAcked = 1;
    }
  }
  if (c->initialSnapshotAcked) {
    f->snapFlags &= ~SNAPFLAG_INITIAL;
    f->firstEntity = shared->firstEntity;
    f->numEntities = shared->numEntities;
    f->hasScriptables = shared->hasScriptables;
    f->scriptableIndex = shared->scriptableIndex;
  } else {
    f->snapFlags |= SNAPFLAG_INITIAL;
    f->firstEntity = SV_INITIAL_SNAPSHOT_ENTITIES;
    f->numEntities = g_svSnap.initialSnapshotEntityCount;
    f->scriptableIndex = SV_NO_SCRIPTABLES;
    f->hasScriptables = 1;
    // An initial snapshot carries no agents, so the count taken from the shared frame is
    // withdrawn.
    f->numAgents = 0;
  }
  // The cast relies on the PlayerState being at the very start of the GameClient.
  const PlayerState* ps = g_sv.gameClients ? reinterpret_cast<const PlayerState*>(SV_GameClient(k)) : nullptr;
  if (ps && c->gentity && c->state != CS_ZOMBIE && g_sv.state == SS_GAME) {
    std::memcpy(static_cast<void*>(&f->ps), ps, sizeof(PlayerState));
  } else {
    // Cleared rather than skipped, or the player state of the older message in this slot would
    // remain.
    std::memset(static_cast<void*>(&f->ps), 0, sizeof(PlayerState));
  }
  if (!SV_IsVirtualLobbyServer()) SV_AddMatchStateToSnapshot(f, k);
  SV_AddOmnvarsToSnapshot(f, k);
}

bool SV_ClientAcknowledgedSince(int clientNum, int serverTime) {
  if (clientNum < 0 || clientNum >= g_svs.clientCount) return false;
  const ServerClient* c = &g_svs.clients[clientNum];
  if (c->messageAcknowledge <= 0) return false;
  const ClientSnapshotFrame* f = &c->frames[c->messageAcknowledge & g_svs.frameMask];
  // The slot may have been reused since the acknowledged message was sent, so its number must
  // match before its times mean anything.
  if (f->messageNum != c->messageAcknowledge || !f->sentTime) return false;
  // serverTime is the time viewed, not the time of sending: a frame built at 20000 for a client
  // 5000 behind holds 15000 and does not count for a request of 16000. Initial snapshots do not
  // count either.
  return !(f->snapFlags & SNAPFLAG_INITIAL) && f->serverTime >= serverTime;
}
