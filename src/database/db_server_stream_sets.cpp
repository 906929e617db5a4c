// The server's streamed sets that follow the players: costume models of everyone connected,
// view arms, the weapons of the player a client watches and the weapons lying or carried around,
// their readiness, and the tick that keeps them current.

#include <algorithm>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapon_stream.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "database/db_server_stream.h"
#include "database/db_server_stream_local.h"
#include "game/g_level.h"
#include "game/g_stream.h"
#include "playerdata/costume_models.h"
#include "server/server.h"
#include "server/sv_client_kick.h"

namespace {

// Half extents, so the scan box spans 2000 by 2000 units across and 200 units in height, centred
// on the player's origin.
constexpr float SV_STREAM_SCAN_HALF[3] = {1000.0f, 1000.0f, 100.0f};
constexpr int SV_STREAM_SCAN_ENTITIES = 2048;
constexpr uint32_t SV_STREAM_SCAN_CONTENTS = 256;
constexpr int32_t SV_STREAM_PRUNE_MSEC = 10000;
constexpr int SV_STREAM_SHOWN_WEAPONS = 2;
constexpr uint32_t SV_STREAM_FEW_WEAPONS_FLAG = 0x800;  // movement flag: one weapon is enough
constexpr uint8_t SV_STREAM_PRUNE_BELOW_PM_TYPE = 5;

// Five environments (the map's, urban, woodland, snow, desert) by the two teams.
constexpr int32_t SV_STREAM_FILTER_ENVIRONMENTS[5] = {-1, 8, 9, 10, 11};
constexpr uint32_t SV_STREAM_FILTER_TEAMS[2] = {1, 2};

// A candidate list of at most 63 entries over its own store.
struct Candidates {
  uint32_t store[SV_STREAM_CANDIDATES];
  StreamSlotList list;
  // The list works on this object's own store, so hand it on by pointer: a copy of the struct
  // would still refer to the first object's entries.
  Candidates() { DB_StreamSlotListInit(&list, SV_STREAM_CANDIDATES, store); }
};

// A list of weapon keys without loose duplicates.
struct WeaponKeys {
  // The array is fixed at 126 keys, so the room given to the constructor must not exceed that. The
  // keys sit inside the object, which lets SV_UpdateWorldWeapons copy a whole set by assignment.
  uint32_t keys[SV_STREAM_WORLD_CANDIDATES];
  int count = 0;
  int capacity;
  explicit WeaponKeys(int room) : capacity(room) {}
  void Add(uint32_t key) {
    // A full list ignores further keys silently. Insertion order is therefore priority: what is
    // added first stays, and of two loosely matching keys the earlier one wins.
    if (count >= capacity) return;
    for (int i = 0; i < count; i++) {
      if (DB_WeaponKeysMatchLoosely(keys[i], key)) return;
    }
    keys[count++] = key;
  }
};

StreamServerSlots* Slots() { return SV_StreamGetSlots(); }

bool SV_IsCostumeSet(const CustomizationCostume* costume) { return costume && costume->set; }

// The key of each costume category (0 none); default models are always loaded and not streamed.
void SV_CostumeKeys(const CostumeModels& models, uint32_t* keys) {
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    const int part = DB_GetStreamSlotCustomizationCategory(category);
    const int model = models.model[part];
    // Key 0 stands for nothing to stream in this category; the loops over these keys skip it, so
    // an absent model and a default model are treated alike.
    keys[category] = model && !Customization_IsDefaultModel(part, model) ? static_cast<uint32_t>(model) : 0;
  }
}

void SV_CostumeKeysOf(const CustomizationCostume* costume, uint32_t* keys) {
  CostumeModels models{};
  // A null or unset costume leaves the models zeroed and yields zero keys. Adding or removing it
  // then changes nothing, and SV_HoldsCostume answers true for it.
  if (SV_IsCostumeSet(costume)) Customization_ResolveCostumeModels(&models, costume);
  SV_CostumeKeys(models, keys);
}

void SV_AddCostumeToGlobal(const CustomizationCostume* costume) {
  uint32_t keys[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  SV_CostumeKeysOf(costume, keys);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    if (!keys[category]) continue;
    StreamSlotList* list = &Slots()->global[category];
    // Looked up before the reference is added, because afterwards the key would be found either
    // way. A second player in the same costume adds a reference but does not raise globalChanged,
    // so clients are not merged again for it.
    const bool listed = DB_StreamSlotListFind(list, category, keys[category]) >= 0;
    if (DB_StreamSlotListAddRef(list, category, keys[category]) && !listed) Slots()->globalChanged[category]++;
  }
}

void SV_RemoveCostumeFromGlobal(const CustomizationCostume* costume) {
  uint32_t keys[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  SV_CostumeKeysOf(costume, keys);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    // The keys are worked out again from the costume, so it must be the same costume that was
    // added, or the reference counts stop balancing. globalChanged stays as it is: a removal alone
    // causes no new merge into the clients.
    if (keys[category]) DB_StreamSlotListRemoveRef(&Slots()->global[category], category, keys[category]);
  }
}

// A client holds a costume when every model of it is in its lists at the given state or later.
bool SV_HoldsCostume(int holder, const CustomizationCostume* costume, uint32_t state) {
  uint32_t keys[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  SV_CostumeKeysOf(costume, keys);
  // The record is used without a null check, so the holder must be a valid client slot.
  const StreamClientSlots* record = SV_StreamRecord(holder);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    if (!keys[category]) continue;
    const int at = DB_StreamSlotListFind(&record->lists[category], category, keys[category]);
    // The comparison relies on the states being ordered numerically, with acknowledged above sent.
    // A missing entry fails whatever state is asked for.
    if (at < 0 || DB_StreamSlotState(record->lists[category].entries[at]) < state) return false;
  }
  return true;
}

void SV_MergeGlobalInto(int client, int category) {
  Candidates candidates;
  // The merge writes the client's states into the candidates, so it gets a copy; passing the
  // global list itself would mix one client's states into the shared list.
  DB_StreamSlotListCopy(&Slots()->global[category], &candidates.list);
  SV_StreamMergeIntoClient(client, category, &candidates.list);
}

bool SV_IsConnectedGameClient(int client) {
  return client >= 0 && client < MAX_GAME_CLIENTS && G_GetClient(client)->connected == 2;
}

// The player whose view the client follows (its own when it follows nobody); -1 when the
// followed client is not a connected player.
int SV_FollowedPlayer(int client) {
  const int followed = G_GetClient(client)->follow[0];
  // A negative follow value means the client watches itself, and its own connection is not tested
  // here. With follow 7 the result is 7 while client 7 is connected and -1 otherwise.
  if (followed < 0) return client;
  return SV_IsConnectedGameClient(followed) ? followed : -1;
}

int SV_ShownPlayer(int client) {
  const int shown = G_GetClientShownClient(client);
  return shown != G_NO_SHOWN_CLIENT && SV_IsConnectedGameClient(shown) ? shown : -1;
}

// The view-arm models of costumes; the arms of default models are always loaded.
void SV_AddViewArms(Candidates* candidates, const CustomizationCostume* costume) {
  if (!SV_IsCostumeSet(costume)) return;
  CostumeModels models{};
  Customization_ResolveCostumeModels(&models, costume);
  for (int part = 0; part < COSTUME_CATEGORY_COUNT; part++) {
    // Default models are zeroed before the arms are resolved, so they contribute no arm
    // candidates.
    if (models.model[part] && Customization_IsDefaultModel(part, models.model[part])) models.model[part] = 0;
  }
  ArmsModelEntry arms[ARMS_MODEL_ENTRY_COUNT];
  const int count = Customization_ResolveArmsModels(&models, arms);
  for (int i = 0; i < count && i < ARMS_MODEL_ENTRY_COUNT; i++) {
    const uint32_t key = arms[i].model;
    if (!key || key > DB_GetStreamSlotLargestKey(DB_STREAM_SLOT_VIEW_ARM)) continue;
    // Two players can resolve to the same arms; the lookup keeps that to one entry with a single
    // reference.
    if (DB_StreamSlotListFind(&candidates->list, DB_STREAM_SLOT_VIEW_ARM, key) < 0) {
      DB_StreamSlotListAddRef(&candidates->list, DB_STREAM_SLOT_VIEW_ARM, key);
    }
  }
}

// The client's own view arms, the followed player's and those of the given clients, merged.
void SV_BuildViewArms(int client, const int* clients, int count) {
  Candidates candidates;
  SV_AddViewArms(&candidates, G_GetClientCostume(client));
  const int followed = SV_FollowedPlayer(client);
  // When the client follows nobody, followed equals client and its arms are already in the
  // candidates.
  if (followed >= 0 && followed != client) SV_AddViewArms(&candidates, G_GetClientCostume(followed));
  for (int i = 0; i < count; i++) {
    if (clients[i] >= 0 && clients[i] < MAX_GAME_CLIENTS) SV_AddViewArms(&candidates, G_GetClientCostume(clients[i]));
  }
  SV_StreamMergeIntoClient(client, DB_STREAM_SLOT_VIEW_ARM, &candidates.list);
}

// Only streamed weapons with a known combination become keys.
void SV_AddWeapon(WeaponKeys* keys, WeaponValue value) {
  // Empty weapon slots end here too, since a weapon index of 0 is rejected.
  if (!BG_GetWeaponIndex(value) || !BG_IsWeaponStreamed(BG_GetWeaponIndex(value))) return;
  if (BG_GetWeaponComboIndex(value) >= BG_GetNumAttachmentCombos()) return;
  keys->Add(DB_WeaponValueToKey(value, G_GetCamoTable()));
}

// Current weapon, the inventory from the slot after it, the offhand weapon.
void SV_AddPlayerWeapons(WeaponKeys* keys, const PlayerState* ps) {
  SV_AddWeapon(keys, ps->weapon);
  int start = 0;
  // Finds where the current weapon sits so that the inventory is read from the slot behind it.
  // With the weapon in slot 4 the order is 5, 6 and so on to the last slot, then 0 to 4. If it is
  // in no slot, reading starts at 0. The order matters because callers cut the list at the end.
  for (int slot = 0; slot < PS_WEAPON_SLOTS; slot++) {
    if (ps->weapons[slot] == ps->weapon) {
      start = slot + 1;
      break;
    }
  }
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) SV_AddWeapon(keys, ps->weapons[(start + i) % PS_WEAPON_SLOTS]);
  SV_AddWeapon(keys, ps->offHandWeapon);
}

// Newest first; each entry is turned into a value and back, so the current camouflage and the
// streamed flag apply again.
void SV_AddRing(WeaponKeys* keys, const StreamClientSlots* record) {
  for (int i = 1; i <= SV_STREAM_WEAPON_RING; i++) {
    // The ring size is added before i is subtracted because the arithmetic is unsigned. With
    // ringNext 0 and i 1 this gives (0 + 6 - 1) % 6 = 5, the newest slot; without the addition the
    // value would wrap around and pick slot 3.
    const uint32_t key = record->ring[(record->ringNext + SV_STREAM_WEAPON_RING - i) % SV_STREAM_WEAPON_RING];
    if (key) SV_AddWeapon(keys, DB_WeaponKeyToValue(key, BG_GetCurrentCamo()));
  }
}

int SV_PlayerWeaponLimit(const PlayerState* ps) { return ps->moveFlags & SV_STREAM_FEW_WEAPONS_FLAG ? 1 : 3; }

// 1. The view weapons of one client.
void SV_UpdateViewWeapons(int client) {
  StreamClientSlots* record = SV_StreamRecord(client);
  const int followed = SV_FollowedPlayer(client);
  // With no valid player to follow, the view weapon list and lastWeapon stay as the previous tick
  // left them.
  if (followed < 0) return;
  WeaponKeys keys(SV_STREAM_CANDIDATES);
  const PlayerState* ps = &G_GetClient(followed)->ps;
  record->lastWeapon = ps->weapon;
  SV_AddPlayerWeapons(&keys, ps);
  const int shown = SV_ShownPlayer(client);
  if (shown >= 0) {
    // Cuts the followed player's weapons to the first two, so that the shown player's weapons and
    // the ring still find room among the six candidates taken below.
    keys.count = std::min(keys.count, SV_STREAM_SHOWN_WEAPONS);
    const PlayerState* shownPs = &G_GetClient(shown)->ps;
    // Without ownView the shown player's whole loadout is offered. With ownView it is offered only
    // while that player has the 0x800 movement flag, and then at most two weapons of it.
    if (!record->ownView) {
      SV_AddPlayerWeapons(&keys, shownPs);
    } else if (shownPs->moveFlags & SV_STREAM_FEW_WEAPONS_FLAG) {
      WeaponKeys shownKeys(SV_STREAM_SHOWN_WEAPONS);
      SV_AddPlayerWeapons(&shownKeys, shownPs);
      for (int i = 0; i < shownKeys.count; i++) keys.Add(shownKeys.keys[i]);
    }
  }
  // The client's own ring is used when its archive time is not zero or ownView is set; otherwise
  // the ring of the player it follows, which is the same record when it follows nobody.
  const bool ownRing = G_GetClientArchiveTime(client) != 0 || record->ownView;
  SV_AddRing(&keys, SV_StreamRecord(ownRing ? client : followed));
  Candidates candidates;
  // Six candidates at most go into the merge, in order of insertion. Two followed weapons, one
  // shown weapon and six different recent ones make nine keys, of which the three oldest recent
  // ones are left out.
  for (int i = 0; i < keys.count && i < SV_STREAM_WEAPON_RING; i++) {
    DB_StreamSlotListAddRef(&candidates.list, DB_STREAM_SLOT_VIEW_WEAPON, keys.keys[i]);
  }
  SV_StreamMergeIntoClient(client, DB_STREAM_SLOT_VIEW_WEAPON, &candidates.list);
}

// 2. The weapons anyone may meet: players', agents', carried ones and the recent rings.
void SV_GatherWorldWeapons(WeaponKeys* keys) {
  // The gathering order decides what is lost once 126 keys are reached: players come first, then
  // agents, carried weapons and the rings. Active bots are included here, although they get no
  // world list of their own, because others can meet their weapons.
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    if (Slots()->clients[client].active) SV_AddPlayerWeapons(keys, &G_GetClient(client)->ps);
  }
  if (const AgentRecord* agents = G_GetLevel()->agents) {
    for (int i = 0; i < MAX_GAME_AGENTS; i++) {
      const uint16_t number = agents[i].state.agentNum;
      // Agent numbers 0 and ENTITYNUM_NONE mark records that are passed over.
      if (number != 0 && number != ENTITYNUM_NONE) SV_AddPlayerWeapons(keys, &agents[i].ps);
    }
  }
  WeaponValue carried[SV_STREAM_WORLD_CANDIDATES];
  const int count = G_GetWeaponCarrierWeapons(carried, SV_STREAM_WORLD_CANDIDATES);
  for (int i = 0; i < count && i < SV_STREAM_WORLD_CANDIDATES; i++) SV_AddWeapon(keys, carried[i]);
  for (const StreamClientSlots& record : Slots()->clients) {
    if (record.active) SV_AddRing(keys, &record);
  }
}

// The squared distance is enough for sorting, so no root is taken.
float SV_DistanceSquared(const float* a, const float* b) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// The weapons of the items around the client's player, nearest first; the nearest also goes
// into its recent ring when it watches its own view.
void SV_AddNearbyItems(int client, WeaponKeys* keys, bool lobby) {
  const PlayerState* ps = &G_GetClient(client)->ps;
  Bounds box;
  memcpy(box.centre, ps->origin, sizeof(box.centre));
  memcpy(box.half, SV_STREAM_SCAN_HALF, sizeof(box.half));
  uint16_t found[SV_STREAM_SCAN_ENTITIES];
  const int count = CM_AreaEntities(&box, found, SV_STREAM_SCAN_ENTITIES, SV_STREAM_SCAN_CONTENTS);
  const GameEntity* entities = G_GetEntities();
  struct Item {
    float distance;
    // Sized like the array of found entities, since all of them may turn out to be items.
    WeaponValue weapon;
  } items[SV_STREAM_SCAN_ENTITIES];
  int n = 0;
  for (int i = 0; i < count; i++) {
    const GameEntity& ent = entities[found[i]];
    if (ent.s.eType != ET_ITEM) continue;
    items[n++] = {SV_DistanceSquared(ent.currentOrigin, ps->origin), ent.s.weapon};
  }
  // A stable sort keeps items at equal distance in the order the scan reported them.
  std::stable_sort(items, items + n, [](const Item& a, const Item& b) { return a.distance < b.distance; });
  // The shared weapons are already in the list, so nearby items get what room is left: with 120
  // shared keys, at most 6 more fit.
  for (int i = 0; i < n && keys->count < SV_STREAM_WORLD_CANDIDATES; i++) SV_AddWeapon(keys, items[i].weapon);
  // The note is skipped in the lobby, while another player is shown to the client, and when the
  // followed client is not connected. View weapons are updated earlier in the tick, so a noted
  // weapon can reach that list on the next tick at the soonest.
  if (n && !lobby && SV_ShownPlayer(client) < 0 && SV_FollowedPlayer(client) >= 0) {
    const uint32_t key = DB_WeaponValueToKey(items[0].weapon, G_GetCamoTable());
    SV_StreamNoteWeapons(client, &key, 1);
  }
}

void SV_UpdateWorldWeapons() {
  WeaponKeys shared(SV_STREAM_WORLD_CANDIDATES);
  SV_GatherWorldWeapons(&shared);
  const bool lobby = SV_VirtualLobbyMode();
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    StreamClientSlots* record = &Slots()->clients[client];
    if (!record->active || SV_StreamIsBot(client)) continue;
    // A copy for this client, so that items near one player do not spread into the lists of the
    // clients after it.
    WeaponKeys keys = shared;
    // A client that is not scanned this tick must keep its old entries: its candidates lack the
    // nearby items, and pruning against them would drop weapons still lying around it.
    bool keep = true;
    if (lobby || client == Slots()->roundRobin) {
      SV_AddNearbyItems(client, &keys, lobby);
      const bool mayPrune = lobby || G_GetClient(client)->ps.pm_type < SV_STREAM_PRUNE_BELOW_PM_TYPE;
      // Pruning needs both the client's turn and the elapsed interval. After a prune at time 50000
      // the next one comes on its first turn at or after 60000, provided the movement type allows
      // it outside the lobby.
      if (mayPrune && g_svs.time >= record->nextPrune) {
        keep = false;
        record->nextPrune = g_svs.time + SV_STREAM_PRUNE_MSEC;
      }
    }
    SV_StreamMergeWorldWeapons(client, keys.keys, keys.count, keep);
  }
  // Advances by slot whether or not the slot is in use, from 17 back to 0. Outside the lobby this
  // gives a client one area scan in 18 ticks, which spreads the cost.
  Slots()->roundRobin = static_cast<uint8_t>((Slots()->roundRobin + 1) % SV_STREAM_CLIENTS);
}

// Bit j for every other active client that does not hold the client's costume yet.
uint32_t SV_ComputePendingMask(int client) {
  const CustomizationCostume* costume = G_GetClientCostume(client);
  // If only clients 2 and 5 lack a model of the costume, the mask becomes 4 + 32 = 0x24.
  uint32_t mask = 0;
  for (int other = 0; other < SV_STREAM_CLIENTS; other++) {
    if (other == client || !Slots()->clients[other].active || SV_StreamIsBot(other)) continue;
    // For a client no further than CS_CONNECTED a sent entry is enough, because what it was sent
    // while connecting is loaded before it begins. Later on only an acknowledged entry counts.
    const uint32_t state =
        g_svs.clients[other].state <= CS_CONNECTED ? DB_STREAM_SLOT_STATE_SENT : DB_STREAM_SLOT_STATE_ACKED;
    if (!SV_HoldsCostume(other, costume, state)) mask |= 1u << other;
  }
  return mask;
}

void SV_FillDefaultCostumes(StreamClientSlots* record) {
  uint32_t ids[COSTUME_CATEGORY_COUNT];
  Customization_GetDefaultCostume(ids);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    // Clears the lists first, so this must run before the global lists are merged in, as
    // SV_StreamClientConnect does; the other way round it would wipe the merged entries.
    DB_StreamSlotListClear(&record->lists[category]);
  }
  for (const int32_t environment : SV_STREAM_FILTER_ENVIRONMENTS) {
    for (const uint32_t team : SV_STREAM_FILTER_TEAMS) {
      const CostumeFilter filter = {team, 0, environment};
      CostumeModels models{};
      Customization_ResolveModels(&models, ids, &filter);
      uint32_t keys[DB_STREAM_SLOT_COSTUME_CATEGORIES];
      SV_CostumeKeys(models, keys);
      for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
        StreamSlotList* list = &record->lists[category];
        // Ten filter combinations are resolved, and several can give the same model, so a key
        // already listed is skipped. Once a list is full, further defaults are dropped without
        // being counted.
        if (!keys[category] || DB_StreamSlotListFind(list, category, keys[category]) >= 0) continue;
        if (list->count < list->capacity) list->entries[list->count++] = keys[category];
      }
    }
  }
}

}  // namespace

void SV_StreamClearPendingHeldBy(int holder) {
  // The holder is used as a bit number and as a record index, so it must be a valid client slot.
  const uint32_t bit = 1u << holder;
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    const StreamClientSlots& record = Slots()->clients[client];
    if (client == holder || !record.active || !(record.pendingMask & bit)) continue;
    if (g_svs.clients[client].state < CS_CONNECTED) continue;
    if (SV_HoldsCostume(holder, G_GetClientCostume(client), DB_STREAM_SLOT_STATE_ACKED)) {
      // Goes through the setter, not the field, because the mask is also kept in the server's slot
      // and the two must agree.
      SV_StreamSetPendingMask(client, record.pendingMask & ~bit);
    }
  }
}

bool SV_StreamIsEnabled() { return Slots()->enabled; }

bool SV_StreamEntryInUse(int client) {
  const StreamClientSlots* record = SV_StreamRecord(client);
  // An index out of range has no record and so counts as not in use.
  return record && record->active;
}

void SV_StreamRemoveCostumes(CustomizationCostume* saved) {
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    CustomizationCostume* costume = &saved[client];
    // Unused slots get a cleared costume, so the saved array is defined throughout.
    // SV_StreamAddCostumes applies the same state test, and the references balance only if a
    // client passes it both times.
    if (g_svs.clients[client].state < CS_MIGRATED) {
      Customization_ClearCostume(costume);
      continue;
    }
    *costume = *G_GetClientCostume(client);
    SV_RemoveCostumeFromGlobal(costume);
  }
  for (int agent = 0; agent < MAX_GAME_AGENTS; agent++) {
    // Agents follow the 18 client slots, so agent 0 is at index 18. They are not tested for being
    // in use; an unset costume simply has no keys to remove.
    saved[SV_STREAM_CLIENTS + agent] = *G_GetAgentCostume(agent);
    SV_RemoveCostumeFromGlobal(&saved[SV_STREAM_CLIENTS + agent]);
  }
}

void SV_StreamAddCostumes(const CustomizationCostume* saved) {
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    if (g_svs.clients[client].state < CS_MIGRATED) continue;
    *G_GetClientCostume(client) = saved[client];
    // Models that are new to the global lists raise globalChanged here, which makes the next
    // SV_StreamFrame merge them into the primed clients.
    SV_AddCostumeToGlobal(&saved[client]);
  }
  for (int agent = 0; agent < MAX_GAME_AGENTS; agent++) {
    *G_GetAgentCostume(agent) = saved[SV_STREAM_CLIENTS + agent];
    SV_AddCostumeToGlobal(&saved[SV_STREAM_CLIENTS + agent]);
  }
}

void SV_StreamClientConnect(int client, bool reconnect) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!Slots()->enabled || !record) return;
  // A reconnecting client keeps its record, lists and references. Adding its costume again would
  // count it twice.
  if (reconnect) {
    SV_StreamSetPendingMask(client, 0);
    return;
  }
  SV_StreamInitRecord(record);
  record->active = 1;
  // The client's own costume enters the global lists before they are merged below, so its own list
  // includes its own models too.
  SV_AddCostumeToGlobal(G_GetClientCostume(client));
  SV_BuildViewArms(client, nullptr, 0);
  if (!SV_VirtualLobbyMode()) SV_FillDefaultCostumes(record);
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) SV_MergeGlobalInto(client, category);
  // The connect response carries the lists as they stand.
  memset(record->unplaced, 0, sizeof(record->unplaced));
  // The merges above raised these counters; left standing, they would make the same entries count
  // as new after the response has carried them.
  memset(record->newlySent, 0, sizeof(record->newlySent));
  SV_StreamSetPendingMask(client, SV_ComputePendingMask(client));
  // The wait is bounded: a client connecting at time 100000 is waited for until 130000, when
  // SV_StreamFrame clears whatever is left of the mask.
  record->pendingDeadline = g_svs.time + SV_STREAM_PENDING_MSEC;
}

void SV_StreamClientDisconnect(int client) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record || !record->active || !G_GetLevel()->clients) return;
  SV_StreamSetPendingMask(client, 0);
  // The references are removed before the costume is cleared, as the keys to remove are worked out
  // from it.
  SV_RemoveCostumeFromGlobal(G_GetClientCostume(client));
  Customization_ClearCostume(G_GetClientCostume(client));
  SV_StreamInitRecord(record);
  // Nobody waits for the client that left.
  for (int other = 0; other < SV_STREAM_CLIENTS; other++) {
    const uint32_t mask = Slots()->clients[other].pendingMask;
    // The shift binds tighter than the bitwise and, so the condition tests the bit of the leaving
    // client.
    if (mask & 1u << client) SV_StreamSetPendingMask(other, mask & ~(1u << client));
  }
}

void SV_StreamClientBegin(int client, bool alreadyActive) {
  StreamClientSlots* record = SV_StreamRecord(client);
  if (!record || !record->active) return;
  if (!alreadyActive) {
    // What the connect response carried is loaded before the client begins.
    for (const int category : {0, 1, 2, DB_STREAM_SLOT_VIEW_ARM}) {
      StreamSlotList& list = record->lists[category];
      for (int i = 0; i < list.count; i++) list.entries[i] = DB_StreamSlotWithState(list.entries[i], DB_STREAM_SLOT_STATE_ACKED);
    }
    SV_StreamSetPendingMask(client, 0);
  }
  // Runs after the entries above became acknowledged, since only acknowledged costumes clear this
  // client's bit in the masks of others.
  SV_StreamClearPendingHeldBy(client);
  // Picks up costumes that joined the global lists after the connect response; SV_StreamFrame
  // passes over clients that are not primed yet.
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) SV_MergeGlobalInto(client, category);
  // Raises the counters of both weapon lists without any change to the lists, so they count as
  // having something new to send.
  record->newlySent[DB_STREAM_SLOT_WORLD_WEAPON]++;
  record->newlySent[DB_STREAM_SLOT_VIEW_WEAPON]++;
}

void SV_StreamFrame() {
  if (!Slots()->enabled) return;
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    const StreamClientSlots& record = Slots()->clients[client];
    // The deadline means something only while a mask is set, so the mask is tested first.
    if (record.pendingMask && g_svs.clients[client].state >= CS_CONNECTED && g_svs.time >= record.pendingDeadline) {
      SV_StreamSetPendingMask(client, 0);
    }
  }
  for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
    if (Slots()->clients[client].active && !SV_StreamIsBot(client)) SV_UpdateViewWeapons(client);
  }
  SV_UpdateWorldWeapons();
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    if (!Slots()->globalChanged[category]) continue;
    // Several additions in one tick lead to a single merge for the category, because the counter
    // is used as a flag and reset here.
    Slots()->globalChanged[category] = 0;
    for (int client = 0; client < SV_STREAM_CLIENTS; client++) {
      if (Slots()->clients[client].active && g_svs.clients[client].state >= CS_PRIMED) SV_MergeGlobalInto(client, category);
    }
  }
  // Comes last so that changes made anywhere in this tick are sent in the same tick.
  SV_StreamSendLists();
}

bool SV_StreamHasViewArms(int client, const int* clients, int count) {
  if (SV_StreamIsExempt(client)) return true;
  // The question has a side effect: it merges the wanted arms into the client's list first. Arms
  // that are new to the client therefore make the answer false until they are acknowledged, while
  // an empty list counts as ready.
  SV_BuildViewArms(client, clients, count);
  const StreamSlotList& arms = SV_StreamRecord(client)->lists[DB_STREAM_SLOT_VIEW_ARM];
  for (int i = 0; i < arms.count; i++) {
    if (DB_StreamSlotState(arms.entries[i]) != DB_STREAM_SLOT_STATE_ACKED) return false;
  }
  return true;
}

bool SV_StreamHasPlayerWeapons(int client, const int* clients, int count) {
  if (!SV_StreamHasViewArms(client, clients, count)) return false;
  if (SV_StreamIsExempt(client)) return true;
  const int shown = SV_ShownPlayer(client);
  // With no player shown there are no weapons to wait for, and the arms alone decide.
  if (shown < 0) return true;
  // Three keys match the limit passed below, which is also the largest number a player can yield.
  uint32_t keys[3];
  const int n = SV_StreamGetPlayerWeapons(shown, 3, keys);
  return SV_StreamAllAcknowledged(&SV_StreamRecord(client)->lists[DB_STREAM_SLOT_VIEW_WEAPON],
                                  DB_STREAM_SLOT_VIEW_WEAPON, keys, n);
}

bool SV_StreamHasCostume(int client, const CustomizationCostume* costume) {
  if (SV_StreamIsExempt(client)) return true;
  StreamClientSlots* record = SV_StreamRecord(client);
  uint32_t keys[DB_STREAM_SLOT_COSTUME_CATEGORIES];
  SV_CostumeKeysOf(costume, keys);
  bool ready = true;
  for (int category = 0; category < DB_STREAM_SLOT_COSTUME_CATEGORIES; category++) {
    if (!keys[category]) continue;
    StreamSlotList* list = &record->lists[category];
    const int at = DB_StreamSlotListFind(list, category, keys[category]);
    if (at >= 0) {
      // The loop goes on after a model that is not ready, so one call adds all missing models and
      // does not find them one call at a time.
      ready &= DB_StreamSlotState(list->entries[at]) == DB_STREAM_SLOT_STATE_ACKED;
      continue;
    }
    ready = false;
    if (list->count < list->capacity) {
      // Stored as sent, so a repeated call finds the entry and waits for its acknowledgement
      // without adding or counting it again.
      list->entries[list->count++] = DB_StreamSlotWithState(keys[category], DB_STREAM_SLOT_STATE_SENT);
      record->newlySent[category]++;
    } else {
      record->unplaced[category]++;
    }
  }
  return ready;
}

int SV_StreamGetPlayerWeapons(int client, int limit, uint32_t* keys) {
  if (client < 0 || client >= MAX_GAME_CLIENTS) return 0;
  const PlayerState* ps = &G_GetClient(client)->ps;
  WeaponKeys found(SV_STREAM_CANDIDATES);
  SV_AddPlayerWeapons(&found, ps);
  // With five different weapons and limit 2 the result is min(5, 2, 3) = 2, or 1 while the
  // movement flag is set. A negative limit ends as 0, and nothing is written to keys.
  const int count = std::min({found.count, limit, SV_PlayerWeaponLimit(ps)});
  std::copy(found.keys, found.keys + std::max(count, 0), keys);
  return std::max(count, 0);
}
