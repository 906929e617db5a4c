// The player-state delta: two header bits, the field table, then the sections coded apart
// from it (counters, clips, weapons, ammunition, objective copies, HUD elements, omnvars).

#include <bit>
#include <cmath>
#include <cstring>

#include "net/msg_delta.h"
#include "net/msg_delta_local.h"
#include "net/net_hooks.h"

// Turns the difference between two player states into bits and back. The writer first picks two
// modes, whether predicted rows may be left out and whether unsent rows keep their old values, and
// sends them as header bits because later sections are laid out by them. The reader copies the
// whole old state, then overwrites what arrives, section by section. No section carries a length,
// so both sides must run the same sections in the same order with the same client number and
// archive mode. A refused count or index discards the rest of the message, and the reader tests
// for overflow between sections.
constexpr int PS_LC_BITS = 8;
constexpr int PS_STEP_BITS = 4;
constexpr int PS_RECORD_INDEX_BITS = 4;
constexpr int PS_SWAY_TIME_ROW = 10;  // sent with every delta that sends anything
// The reader refills rows 12 to 19 itself when the shortcut bit is set, while the writer leaves
// rows out by their NETF_PREDICTED flag. A flagged row outside this range, other than row 10,
// would be left out and not refilled.
constexpr int PS_PREDICTED_FIRST_ROW = 12;
constexpr int PS_PREDICTED_LAST_ROW = 19;
constexpr int PS_STATS_COUNT = 4;
// The largest value of the 8 bits a clip count gets, as 1023 is for the 10 bits of an ammunition
// count.
constexpr int PS_CLIP_MAX = 255;
constexpr int PS_AMMO_MAX = 1023;
constexpr int HUD_LC_BITS = 6;
constexpr int HUD_STEP_BITS = 3;
constexpr int HUD_ARCHIVED_COUNT_BITS = 4;
constexpr int HUD_COUNT_BITS = 5;
constexpr int SUBRECORD_TYPE_BITS = 3;
constexpr uint32_t PS_STATUS_SPECTATING = 0x4000;
constexpr uint32_t PS_EFLAG_TELEPORT = 0x2;
constexpr int16_t PS_LINK_VIEW_FOLLOWS = 0x4;

// Rows of the default player state, by their place in the field table.
struct PsDefaultRow {
  // A position in the player-state table. Inserting or moving rows there shifts these numbers, so
  // both must be changed together.
  int row;
  // The raw bits handed to MSG_StoreField, so a float is given by its pattern: 0x3F800000 is 1.0.
  uint32_t value;
};
static constexpr PsDefaultRow s_psDefaultRows[] = {
    {59, 2047}, {63, 2047}, {70, 2047}, {79, 2047}, {84, 2047}, {98, 2047}, {99, 2047},
    {113, 2047}, {183, 2047}, {185, 2047}, {28, 2046}, {96, 15}, {65, 800},
    {35, 0x3F800000}, {60, 0x3F800000}, {61, 0x3F800000}, {111, 0x3F800000}, {117, 0x3F800000},
    {66, 0x40C00000},   // 6.0
    {67, 0x3FE66666},   // 1.8
    {240, 0x41B00000}, {244, 0x41B00000},  // 22.0
    {241, 0x41EA6873}, {245, 0x41EA6873},  // 29.301
    {242, 0x40000000},  // 2.0
    {243, 0x40800000},  // 4.0
};

// Sets the listed rows and a few members by name but does not clear the rest, so the caller must
// pass a state that is already zeroed.
void MSG_SetDefaultPlayerState(PlayerState* ps) {
  const NetField* table = NetFieldTableList[NETF_TABLE_PLAYERSTATE].rows;
  for (const PsDefaultRow& d : s_psDefaultRows) MSG_StoreField(ps, &table[d.row], d.value);
  for (ObjectiveSlot& slot : ps->subRecords) slot.entityNum = BG_ENTITY_NONE;
  ps->unsentDefaults[0] = 29.301f;
  ps->unsentDefaults[1] = 29.301f;
  ps->spreadOverride = 0;
  ps->throwbackFuseTime = 0;
  ps->throwbackWeapon = 0;
  ps->legsTimer = 0;
  ps->torsoTimer = 0;
  ps->psMember048 = 0;
  ps->lastProneSoundTime = 0;
  ps->psMember159 = 0;
}

const PlayerState* MSG_DefaultPlayerState() {
  static const PlayerState* const ps = [] {
    // Static storage starts out zeroed, which the fill function relies on. The lambda runs once,
    // and later calls return the same object.
    static PlayerState state;
    MSG_SetDefaultPlayerState(&state);
    return &state;
  }();
  return ps;
}

// The reference for an element whose key is not in the old list. Writer and reader must agree on
// it, because unsent rows take their values from it.
static const HudElem* MSG_DefaultHudElem() {
  static const HudElem elem = [] {
    HudElem e;
    HudElem_SetDefaults(&e);
    return e;
  }();
  return &elem;
}

// The raw default of a row flagged with a default value.
static uint32_t MSG_RowDefault(const NetField* f, int clientNum) {
  // The client default depends on the receiving client's number, so writer and reader must be
  // given the same one, or a row left unsent gets a different value on each side.
  switch (f->flags & NETF_DEFAULT_MASK) {
    case NETF_DEFAULT_MINUS_ONE: return 0xFFFFFFFFu;
    case NETF_DEFAULT_CLIENT: return static_cast<uint32_t>(clientNum);
    case NETF_DEFAULT_NONE: return MSG_ENTITY_NONE;
    case NETF_DEFAULT_ONE: return 0x3F800000;
    default: return 0;
  }
}

static bool MSG_RowHoldsDefault(const PlayerState* ps, const NetField* f, int clientNum) {
  uint8_t def[8] = {};
  // A copy of the row moved to offset 0 lets MSG_StoreField write the default into the small
  // buffer in the member's own format. A negative size marks a signed member, so -2 compares 2
  // bytes.
  NetField at = *f;
  at.offset = 0;
  MSG_StoreField(def, &at, MSG_RowDefault(f, clientNum));
  return std::memcmp(reinterpret_cast<const uint8_t*>(ps) + f->offset, def,
                     static_cast<size_t>(f->size < 0 ? -f->size : f->size)) == 0;
}

// ---------------------------------------------------------------------------------------
// Header bits and the field table

static bool MSG_PredictionShortcut(const SnapshotWriteContext* ctx, const PlayerState* from,
                                   const PlayerState* to) {
  // Without an old state, or when the old state was spectating, the predicted rows are sent in
  // full.
  if (ctx->archiveMode || !from || (from->statusFlags & PS_STATUS_SPECTATING)) return false;
  // The predicted origin belongs to one command, so it is comparable only when the command times
  // are equal.
  if (!ctx->allowPredictionShortcut || ctx->predictedCommandTime != to->commandTime) return false;
  float d2 = 0.0f;
  for (int i = 0; i < 3; i++) {
    float d = to->origin[i] - ctx->predictedOrigin[i];
    d2 += d * d;
  }
  // The limits are squared distances: 0.1 units normally, 0.01 on a mover. An error of 0.05 along
  // one axis gives 0.0025, which passes the first and fails the second. A NaN distance fails the
  // comparison and so turns the shortcut off.
  bool onMover = to->moverEntityNum >= 116 && to->moverEntityNum <= 2045;
  return d2 <= (onMover ? 0.0001f : 0.01f);
}

static bool MSG_KeepMode(const SnapshotWriteContext* ctx, const PlayerState* to) {
  if (ctx->archiveMode) return true;
  // Default mode is used only for the client's own state, with a nonzero command time that its
  // player entity carries too. In any other case unsent rows keep their old values.
  bool defaultMode = ctx->allowDefaultMode && to->clientNum == ctx->clientNum &&
                     to->commandTime != 0 && ctx->playerEntity &&
                     ctx->playerEntity->typeData[7] == static_cast<uint32_t>(to->commandTime);
  return !defaultMode;
}

// The view angles: sent on a teleport or when spectating starts, held back while the client
// steers them itself.
static int MSG_ViewAngleRule(const SnapshotWriteContext* ctx, const PlayerState* from,
                             const PlayerState* to) {
  // Returns 1 to send the angles, -1 to hold them back and 0 to leave them to the ordinary tests.
  // The teleport bit works as a toggle: the XOR is set when it goes from 0 to 1 and also when it
  // goes from 1 to 0.
  if (((from->eFlags ^ to->eFlags) & PS_EFLAG_TELEPORT) ||
      ((to->statusFlags & PS_STATUS_SPECTATING) && !(from->statusFlags & PS_STATUS_SPECTATING))) {
    return 1;
  }
  if (!ctx->archiveMode) {
    // Starting to use another entity sends the angles even if they are unchanged.
    if (to->usedEntityNum != from->usedEntityNum && to->usedEntityNum != BG_ENTITY_NONE) return 1;
    // Held back only while no entity is in use, the movement type is neither 1 nor 6 and the link
    // does not steer the view. An angle change in this state is not sent.
    if (to->usedEntityNum == BG_ENTITY_NONE && to->pm_type != 1 && to->pm_type != 6 &&
        !(to->linkFlags & PS_LINK_VIEW_FOLLOWS)) {
      return -1;
    }
  }
  return 0;
}

static void MSG_WritePlayerStateTable(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                                      const PlayerState* from, const PlayerState* to,
                                      bool shortcut, bool keep) {
  const NetField* table = NetFieldTableList[NETF_TABLE_PLAYERSTATE].rows;
  uint8_t send[NETF_PLAYERSTATE_ROWS];
  uint8_t zero[NETF_PLAYERSTATE_ROWS];
  int viewRule = MSG_ViewAngleRule(ctx, from, to);
  // The comparison stops where stats begins, since the sections after the table do their own
  // change tests.
  uint64_t changedBlocks = MSG_ChangedBlocks(from, to, offsetof(PlayerState, stats));
  int lc = -1;
  for (int i = 0; i < NETF_PLAYERSTATE_ROWS; i++) {
    const NetField* f = &table[i];
    bool predicted = (f->flags & NETF_PREDICTED) && !ctx->archiveMode;
    // Outside archive mode predicted rows are coded against 0, not the old value. The reader
    // applies the same rule from its own archive setting, and if the two disagreed these values
    // would decode wrongly.
    zero[i] = predicted;
    // The reader restores the skipped rows from its prediction. Row 10 lies outside the range it
    // restores, so it stays with the normal tests.
    if (predicted && shortcut && i != PS_SWAY_TIME_ROW) {
      send[i] = 0;
      continue;
    }
    int rule = f->kind == NETF_ANGLE16 ? viewRule : 0;
    if (rule) {
      send[i] = rule > 0;
    } else if (!keep && (f->flags & NETF_DEFAULT_MASK)) {
      // Here the old value does not count, because the reader resets unsent flagged rows to their
      // default. With a default of -1, a row going from 5 to -1 is not sent, while one that stays
      // at 5 is.
      send[i] = !MSG_RowHoldsDefault(to, f, ctx->clientNum);
    } else {
      // The block test is a cheap filter before the exact one. A 4-byte member at offset 20 lies
      // in block 1, so its mask is 2, and it is skipped when bytes 16 to 31 are the same in both
      // states.
      send[i] = (f->blockMask & changedBlocks) && !MSG_FieldUnchanged(from, to, f);
    }
    if (send[i]) lc = i;
  }
  // Row 10 joins any delta that is not empty, and lc must reach it: if row 3 alone changed, lc
  // rises from 3 to 10 and 11 is written. An empty table is written as 0.
  if (lc >= 0) {
    send[PS_SWAY_TIME_ROW] = 1;
    if (lc < PS_SWAY_TIME_ROW) lc = PS_SWAY_TIME_ROW;
  }
  MSG_WriteBits(msg, static_cast<uint32_t>(lc + 1), PS_LC_BITS);
  if (lc >= 0) MSG_WriteDeltaRows(ctx, msg, time, from, to, table, lc, send, zero, PS_STEP_BITS, false);
}

static void MSG_ReadPlayerStateTable(const MsgClientContext* client, NetMsg* msg, int time,
                                     const PlayerState* from, PlayerState* to, bool shortcut,
                                     bool keep, bool archive, const float* originBase) {
  const NetField* table = NetFieldTableList[NETF_TABLE_PLAYERSTATE].rows;
  uint32_t count = MSG_ReadBits(msg, PS_LC_BITS);
  // Eight bits can carry more than the number of rows, so the count is checked before it is used
  // to index the table and the marks.
  if (msg->overflowed || count > static_cast<uint32_t>(NETF_PLAYERSTATE_ROWS)) {
    MSG_DiscardRemaining(msg);
    return;
  }
  bool read[NETF_PLAYERSTATE_ROWS] = {};
  MsgRowZeroRule rule;
  rule.predicted = !archive;
  // Steps count from -1, so that a first step of 1 lands on row 0. Unsent rows are not copied
  // because the caller has already copied the whole state.
  if (count && !MSG_ReadDeltaRows(msg, time, from, to, table, static_cast<int>(count) - 1, -1,
                                  PS_STEP_BITS, false, rule, originBase, read)) {
    return;
  }
  // The counterpart of the writer's default test: a flagged row that did not arrive is at its
  // default, even if the old state held something else.
  if (!keep) {
    for (int i = 0; i < NETF_PLAYERSTATE_ROWS; i++) {
      if (!read[i] && (table[i].flags & NETF_DEFAULT_MASK)) {
        MSG_StoreField(to, &table[i], MSG_RowDefault(&table[i], client->clientNum));
      }
    }
  }
  // Must follow the default pass, which would otherwise overwrite predicted rows that carry a
  // default flag. It also uses the command time as it stands after the rows were read.
  if (shortcut) {
    PlayerState predicted;
    const PlayerState* source = from;
    // When no prediction is found for that time, the rows fall back to the old state's values. The
    // local state is used only if the hook filled it.
    if (!archive && g_netHooks.predictedPlayerStateAtTime(client->localClient, to->commandTime, &predicted)) {
      source = &predicted;
    }
    for (int i = PS_PREDICTED_FIRST_ROW; i <= PS_PREDICTED_LAST_ROW; i++) MSG_CopyField(table, source, to, i);
  }
}

// ---------------------------------------------------------------------------------------
// Sections

static void MSG_WriteStats(NetMsg* msg, const PlayerState* from, const PlayerState* to) {
  uint32_t mask = 0;
  for (int i = 0; i < PS_STATS_COUNT; i++) {
    if (from->stats[i] != to->stats[i]) mask |= 1u << i;
  }
  if (!mask) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  MSG_WriteBits(msg, mask, PS_STATS_COUNT);
  for (int i = 0; i < PS_STATS_COUNT; i++) {
    if (!(mask & (1u << i))) continue;
    // The first three go as 16 bits and the last as 8. If entries 0 and 3 changed, the mask is 1 +
    // 8 = 9, followed by a short and a byte.
    if (i < 3) {
      MSG_WriteShort(msg, to->stats[i]);
    } else {
      MSG_WriteByte(msg, to->stats[i]);
    }
  }
}

static void MSG_ReadStats(NetMsg* msg, PlayerState* to) {
  if (MSG_ReadBit(msg) != 1) return;
  uint32_t mask = MSG_ReadBits(msg, PS_STATS_COUNT);
  for (int i = 0; i < PS_STATS_COUNT; i++) {
    if (!(mask & (1u << i))) continue;
    // The 0xFF mask belongs to the byte alone, which keeps entry 3 between 0 and 255.
    to->stats[i] = i < 3 ? MSG_ReadShort(msg) : MSG_ReadByte(msg) & 0xFF;
  }
}

// The unsent members count as well. A change in them alone yields an entry that repeats the key
// and has two 0 bits for the clips.
static bool MSG_ClipRecordChanged(const PlayerClipRecord& a, const PlayerClipRecord& b) {
  return a.key.weapon != b.key.weapon || a.key.alt != b.key.alt || a.clip[0] != b.clip[0] ||
         a.clip[1] != b.clip[1] || a.unsent[0] != b.unsent[0] || a.unsent[1] != b.unsent[1];
}

static void MSG_WriteClips(NetMsg* msg, const PlayerState* from, const PlayerState* to) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    const PlayerClipRecord& a = from->clipRecords[i];
    const PlayerClipRecord& b = to->clipRecords[i];
    // Unchanged slots are skipped, so each entry carries its slot index, and a final 0 bit ends
    // the list.
    if (!MSG_ClipRecordChanged(a, b)) continue;
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(i), PS_RECORD_INDEX_BITS);
    MSG_WriteBit(msg, b.key.alt);
    MSG_WriteBits(msg, b.key.weapon, 31);
    for (int h = 0; h < 2; h++) {
      // The comparison is with the same slot's old count even when the weapon key changed, because
      // that is the value the reader still holds there.
      if (a.clip[h] == b.clip[h]) {
        MSG_WriteBit0(msg);
        continue;
      }
      MSG_WriteBit1(msg);
      // A count of 300 is sent as 255, since cutting it to 8 bits would give 44.
      MSG_WriteBits(msg, static_cast<uint32_t>(b.clip[h] > PS_CLIP_MAX ? PS_CLIP_MAX : b.clip[h]), 8);
    }
  }
  MSG_WriteBit0(msg);
}

// The next record of a clip or ammunition list: its index, or -1 at the end of the list and
// for an index past the 15 records (which discards the message).
static int MSG_ReadRecordIndex(NetMsg* msg) {
  if (MSG_ReadBit(msg) != 1) return -1;
  uint32_t i = MSG_ReadBits(msg, PS_RECORD_INDEX_BITS);
  // Four bits can carry 15 while the last slot is 14, so the index is checked before anyone uses
  // it.
  if (msg->overflowed || i >= static_cast<uint32_t>(PS_WEAPON_SLOTS)) {
    MSG_DiscardRemaining(msg);
    return -1;
  }
  return static_cast<int>(i);
}

static void MSG_ReadClips(NetMsg* msg, PlayerState* to) {
  // A result of -1 ends the loop both at the end of the list and on a bad index, so the caller has
  // to test the message for overflow afterwards.
  for (int i; (i = MSG_ReadRecordIndex(msg)) >= 0;) {
    PlayerClipRecord& r = to->clipRecords[i];
    r.key.alt = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    r.key.weapon = MSG_ReadBits(msg, 31) & 0x7FFFFFFF;
    for (int h = 0; h < 2; h++) {
      if (MSG_ReadBit(msg) == 1) r.clip[h] = static_cast<int32_t>(MSG_ReadBits(msg, 8) & 0xFF);
    }
  }
}

static bool MSG_WeaponSlotChanged(const PlayerState* from, const PlayerState* to, int i) {
  return from->weapons[i] != to->weapons[i] ||
         std::memcmp(&from->weaponRecords[i], &to->weaponRecords[i], sizeof(PlayerWeaponRecord)) != 0;
}

// Empty means weapon 0 and a record of zero bytes, exactly what the reader stores when it is told
// that a slot is empty.
static bool MSG_WeaponSlotEmpty(const PlayerState* ps, int i) {
  static const PlayerWeaponRecord empty = {};
  return ps->weapons[i] == 0 && std::memcmp(&ps->weaponRecords[i], &empty, sizeof(empty)) == 0;
}

// After an unchanged slot at one of these places an extra bit says whether a later slot changed.
// If slot 2 was the last change, the list ends at slot 4 instead of running through slot 14.
static bool MSG_WeaponCheckpoint(int slot) { return slot == 4 || slot == 8 || slot == 12; }

static void MSG_WriteWeapons(NetMsg* msg, int clientNum, const PlayerState* from,
                             const PlayerState* to, bool keep) {
  bool changed[PS_WEAPON_SLOTS];
  int lastChanged = -1;
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    changed[i] = MSG_WeaponSlotChanged(from, to, i);
    if (changed[i]) lastChanged = i;
  }
  if (lastChanged < 0) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  // The item flag equal to client number + 1 has a one-bit form. For client 4 a flag of 5 is a
  // single 1, while 9 is a 0 followed by a byte in keep mode.
  uint8_t ownItem = static_cast<uint8_t>(clientNum + 1);
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    if (!changed[i]) {
      MSG_WriteBit0(msg);
      if (MSG_WeaponCheckpoint(i)) {
        // This slot is unchanged, so lastChanged cannot equal it, and the bit is 0 exactly when
        // the function returns. When the checkpoint slot itself changed, no such bit is written.
        MSG_WriteBit(msg, lastChanged > i);
        if (lastChanged < i) return;
      }
      continue;
    }
    MSG_WriteBit1(msg);
    // Without keep mode one more bit tells empty slots apart, and an empty one needs nothing
    // further.
    if (!keep) {
      bool empty = MSG_WeaponSlotEmpty(to, i);
      MSG_WriteBit(msg, !empty);
      if (empty) continue;
    }
    const PlayerWeaponRecord& r = to->weaponRecords[i];
    // The weapon is sent only on a change, but the record's other members follow whole, as they
    // have no change bits of their own.
    if (from->weapons[i] != to->weapons[i]) {
      MSG_WriteBit1(msg);
      MSG_WriteBits(msg, to->weapons[i], 31);
    } else {
      MSG_WriteBit0(msg);
    }
    MSG_WriteBit(msg, r.hasBeenRaised);
    MSG_WriteBit(msg, r.dualWield);
    MSG_WriteBit(msg, r.altMode);
    // These two are sent in keep mode only. Otherwise the reader sets both to 0.
    if (keep) {
      MSG_WriteBit(msg, r.needsRechamber[0]);
      MSG_WriteBit(msg, r.needsRechamber[1]);
    }
    MSG_WriteBit(msg, r.altReload);
    MSG_WriteBits(msg, r.zoomLevel, 2);
    MSG_WriteBit(msg, r.scopeToggle);
    MSG_WriteBit(msg, r.placedDevice);
    MSG_WriteBit(msg, r.itemFlag == ownItem);
    // Outside keep mode a flag that differs from the own value is not sent, and the reader stores
    // 0 for it.
    if (r.itemFlag != ownItem && keep) MSG_WriteByte(msg, r.itemFlag);
  }
}

static void MSG_ReadWeapons(NetMsg* msg, int clientNum, PlayerState* to, bool keep) {
  if (MSG_ReadBit(msg) != 1) return;
  uint8_t ownItem = static_cast<uint8_t>(clientNum + 1);
  for (int i = 0; i < PS_WEAPON_SLOTS && !msg->overflowed; i++) {
    if (MSG_ReadBit(msg) != 1) {
      // The order of the tests matters: the second bit exists only at a checkpoint, and reading it
      // at another slot would shift everything after it.
      if (MSG_WeaponCheckpoint(i) && MSG_ReadBit(msg) != 1) return;
      continue;
    }
    PlayerWeaponRecord& r = to->weaponRecords[i];
    // The occupancy bit is present only without keep mode, so keep must be tested before the bit
    // is read.
    if (!keep && MSG_ReadBit(msg) != 1) {
      to->weapons[i] = 0;
      std::memset(&r, 0, sizeof(r));
      continue;
    }
    if (MSG_ReadBit(msg) == 1) to->weapons[i] = MSG_ReadBits(msg, 31) & 0x7FFFFFFF;
    r.hasBeenRaised = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    r.dualWield = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    r.altMode = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    if (keep) {
      r.needsRechamber[0] = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
      r.needsRechamber[1] = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    } else {
      r.needsRechamber[0] = r.needsRechamber[1] = 0;
    }
    r.altReload = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    r.zoomLevel = MSG_ReadBits(msg, 2) & 3;
    r.scopeToggle = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    r.placedDevice = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
    if (MSG_ReadBit(msg) == 1) {
      r.itemFlag = ownItem;
    } else {
      r.itemFlag = keep ? static_cast<uint8_t>(MSG_ReadByte(msg)) : 0;
    }
  }
}

static bool MSG_AmmoRecordChanged(const PlayerAmmoRecord& a, const PlayerAmmoRecord& b) {
  return a.key.weapon != b.key.weapon || a.key.alt != b.key.alt || a.key.second != b.key.second ||
         a.count != b.count;
}

static void MSG_WriteAmmo(NetMsg* msg, const PlayerState* from, const PlayerState* to) {
  for (int i = 0; i < PS_WEAPON_SLOTS; i++) {
    const PlayerAmmoRecord& b = to->ammoRecords[i];
    if (!MSG_AmmoRecordChanged(from->ammoRecords[i], b)) continue;
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(i), PS_RECORD_INDEX_BITS);
    // A key has two forms. With a weapon, or with alt at 0, the weapon and second are sent and the
    // reader sets alt to 0. Otherwise alt alone is sent, less 1 in a single bit, so it must be 1
    // or 2: an alt of 2 travels as 1 and is read back as 2.
    if (b.key.weapon != 0 || b.key.alt == 0) {
      MSG_WriteBit0(msg);
      MSG_WriteBits(msg, b.key.weapon, 31);
      MSG_WriteBit(msg, b.key.second);
    } else {
      MSG_WriteBit1(msg);
      MSG_WriteBits(msg, static_cast<uint32_t>(b.key.alt - 1), 1);
    }
    // Unlike a clip count, this one is sent with every entry, without a change bit.
    MSG_WriteBits(msg, static_cast<uint32_t>(b.count > PS_AMMO_MAX ? PS_AMMO_MAX : b.count), 10);
  }
  MSG_WriteBit0(msg);
}

static void MSG_ReadAmmo(NetMsg* msg, PlayerState* to) {
  for (int i; (i = MSG_ReadRecordIndex(msg)) >= 0;) {
    PlayerAmmoRecord& r = to->ammoRecords[i];
    if (MSG_ReadBit(msg) != 1) {
      r.key.weapon = MSG_ReadBits(msg, 31) & 0x7FFFFFFF;
      r.key.second = static_cast<uint8_t>(MSG_ReadBit(msg) == 1);
      r.key.alt = 0;
    } else {
      r.key.alt = static_cast<uint8_t>((MSG_ReadBits(msg, 1) & 1) + 1);
      r.key.weapon = 0;
      r.key.second = 1;
    }
    r.count = static_cast<int32_t>(MSG_ReadBits(msg, 10) & 1023);
  }
}

static void MSG_WriteSubRecords(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                                const PlayerState* from, const PlayerState* to) {
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_SUBRECORD];
  int lc[PS_SUB_RECORDS];
  bool any = false;
  for (int i = 0; i < PS_SUB_RECORDS; i++) {
    lc[i] = MSG_LastChangedFieldOf(&from->subRecords[i], &to->subRecords[i], sizeof(to->subRecords[i]), t->rowCount,
                                   t->rows) - 1;
    // The type is sent apart from the table rows, so a change in type alone must also open the
    // section.
    any = any || lc[i] >= 0 || from->subRecords[i].type != to->subRecords[i].type;
  }
  if (!any) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  // Once the section is open, every record is written, changed or not, because the entries carry
  // no index.
  for (int i = 0; i < PS_SUB_RECORDS; i++) {
    MSG_WriteBits(msg, to->subRecords[i].type, SUBRECORD_TYPE_BITS);
    MSG_WriteDeltaStruct(ctx, msg, time, &from->subRecords[i], &to->subRecords[i], false, lc[i],
                         t->rowCount, t->rows, 1, false, false);
  }
}

static void MSG_ReadSubRecords(NetMsg* msg, int time, const PlayerState* from, PlayerState* to,
                               const float* originBase) {
  if (MSG_ReadBit(msg) != 1) return;
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_SUBRECORD];
  for (int i = 0; i < PS_SUB_RECORDS && !msg->overflowed; i++) {
    to->subRecords[i].type = MSG_ReadBits(msg, SUBRECORD_TYPE_BITS) & 7;
    MSG_ReadDeltaStructBody(msg, time, &from->subRecords[i], &to->subRecords[i], t->rowCount,
                            t->rows, 1, false, false, originBase);
  }
}

// ---------------------------------------------------------------------------------------
// HUD elements

// The old element a new one is coded against: found by its sort key, walking on from where
// the previous element's search stopped; a default element when there is none.
static const HudElem* MSG_HudElemReference(const HudElem* from, int capacity, int* pos, uint16_t key) {
  while (*pos < capacity && from[*pos].type && from[*pos].index < key) ++*pos;
  // Both lists must be in rising key order with empty elements last, since the position only moves
  // forward. With old keys 3, 7 and 9, key 7 stops at the second element and matches. Key 8 then
  // walks on to 9, finds no match and gets the default. The reader repeats the search with the
  // keys it receives and so picks the same reference.
  if (*pos < capacity && from[*pos].type && from[*pos].index == key) return &from[*pos];
  return MSG_DefaultHudElem();
}

void MSG_WriteDeltaHudElems(NetMsg* msg, int time, const HudElem* from, const HudElem* to,
                            int capacity, int countBits, const float* originBase) {
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_HUDELEM];
  int count = 0;
  while (count < capacity && to[count].type) count++;
  // The list ends at the first element whose type is 0, so an element behind such a gap is not
  // sent.
  MSG_WriteBits(msg, static_cast<uint32_t>(count), countBits);
  SnapshotWriteContext ctx = {};
  for (int i = 0; i < 3; i++) ctx.originBase[i] = originBase[i];
  int pos = 0;
  uint8_t send[NETF_HUDELEM_ROWS];
  // No row is coded against 0 here, which matches the reader's rule object with its conditions all
  // false.
  static const uint8_t zero[NETF_HUDELEM_ROWS] = {};
  for (int j = 0; j < count; j++) {
    const HudElem* ref = MSG_HudElemReference(from, capacity, &pos, to[j].index);
    // The key is sent even for an unchanged element, because the reader needs it to find the
    // reference.
    MSG_WriteShort(msg, to[j].index);
    int lc = -1;
    for (int i = 0; i < t->rowCount; i++) {
      send[i] = !MSG_FieldUnchanged(ref, &to[j], &t->rows[i]);
      if (send[i]) lc = i;
    }
    MSG_WriteBits(msg, static_cast<uint32_t>(lc + 1), HUD_LC_BITS);
    if (lc >= 0) MSG_WriteDeltaRows(&ctx, msg, time, ref, &to[j], t->rows, lc, send, zero, HUD_STEP_BITS, false);
  }
}

void MSG_ReadDeltaHudElems(NetMsg* msg, int time, const HudElem* from, HudElem* to,
                           int capacity, int countBits, const float* originBase) {
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_HUDELEM];
  uint32_t count = MSG_ReadBits(msg, countBits);
  // The count is checked against the capacity before the first element is written to the array.
  if (msg->overflowed || count > static_cast<uint32_t>(capacity)) {
    MSG_DiscardRemaining(msg);
    return;
  }
  int pos = 0;
  MsgRowZeroRule rule;
  for (int j = 0; j < static_cast<int>(count); j++) {
    uint16_t key = static_cast<uint16_t>(MSG_ReadShort(msg));
    const HudElem* ref = MSG_HudElemReference(from, capacity, &pos, key);
    // Starting from the whole reference gives unsent rows their values. The key is set after that,
    // since a default reference has no matching one. The old list must stay intact during the
    // loop, so it cannot be the array being filled.
    to[j] = *ref;
    to[j].index = key;
    uint32_t lcCount = MSG_ReadBits(msg, HUD_LC_BITS);
    if (msg->overflowed || lcCount > static_cast<uint32_t>(t->rowCount)) {
      MSG_DiscardRemaining(msg);
      return;
    }
    if (lcCount && !MSG_ReadDeltaRows(msg, time, ref, &to[j], t->rows, static_cast<int>(lcCount) - 1,
                                      -1, HUD_STEP_BITS, false, rule, originBase, nullptr)) {
      return;
    }
  }
  // The new array may still hold a copy of the old list. If that had five elements and this one
  // has three, elements 3 and 4 are cleared so that the list ends where it should.
  for (int j = static_cast<int>(count); j < capacity && to[j].type; j++) std::memset(&to[j], 0, sizeof(HudElem));
}

// ---------------------------------------------------------------------------------------
// Omnvars

bool Omnvar_ValueChanged(const OmnvarDef* def, const OmnvarSlot* from, const OmnvarSlot* to) {
  // For a timed omnvar a new time alone counts as a change, even with the same value.
  if ((def->flags & OMNVAR_FLAG_TIMED) && from->time != to->time) return true;
  switch (def->type) {
    case OMNVAR_TYPE_BOOL: return (from->value & 0xFF) != (to->value & 0xFF);
    case OMNVAR_TYPE_FLOAT:
      // Compared as floats, so 0.0 and -0.0 count as equal, while a NaN differs from itself and is
      // sent with each delta.
      return !(std::bit_cast<float>(from->value) == std::bit_cast<float>(to->value));
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_TIME:
    case OMNVAR_TYPE_STRING:
      return from->value != to->value;
    default:
      return false;
  }
}

static void MSG_WriteOmnvarValue(NetMsg* msg, int time, const OmnvarDef* def, const OmnvarSlot* from,
                                 const OmnvarSlot* to) {
  if (def->flags & OMNVAR_FLAG_TIMED) MSG_WriteTimeForm(msg, static_cast<int32_t>(to->time), time);
  int bits = def->bits < 0 ? -def->bits : def->bits;
  switch (def->type) {
    case OMNVAR_TYPE_BOOL: MSG_WriteBit(msg, (to->value & 0xFF) != 0); break;
    case OMNVAR_TYPE_FLOAT:
      MSG_WriteFloatForm(msg, std::bit_cast<float>(to->value), std::bit_cast<float>(from->value));
      break;
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_STRING:
      // Shifting a 32-bit value by 32 is undefined, so full width gets its own mask. A negative
      // bits value marks a signed omnvar, and its magnitude is the width.
      MSG_WriteXorBits(msg, (to->value ^ from->value) & (bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1), bits);
      break;
    case OMNVAR_TYPE_TIME: MSG_WriteTimeForm(msg, static_cast<int32_t>(to->value), time); break;
    default: break;
  }
}

static void MSG_ReadOmnvarValue(NetMsg* msg, int time, const OmnvarDef* def, const OmnvarSlot* from,
                                OmnvarSlot* to) {
  if (def->flags & OMNVAR_FLAG_TIMED) to->time = static_cast<uint32_t>(MSG_ReadTimeForm(msg, time));
  int bits = def->bits < 0 ? -def->bits : def->bits;
  uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  switch (def->type) {
    case OMNVAR_TYPE_BOOL: to->value = MSG_ReadBit(msg) == 1; break;
    case OMNVAR_TYPE_FLOAT:
      to->value = std::bit_cast<uint32_t>(MSG_ReadFloatForm(msg, std::bit_cast<float>(from->value)));
      break;
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_STRING: {
      uint32_t v = (from->value & mask) ^ MSG_ReadXorBits(msg, bits);
      // Restores the sign of a narrow value. With 4 bits, an old 2 and a new -3 differ by XOR 15.
      // The reader gets 2 ^ 15 = 13, then (13 ^ 8) - 8 = -3.
      if (def->bits < 0 && bits < 32) {
        uint32_t sign = 1u << (bits - 1);
        v = ((v & mask) ^ sign) - sign;
      }
      to->value = v;
      break;
    }
    case OMNVAR_TYPE_TIME: to->value = static_cast<uint32_t>(MSG_ReadTimeForm(msg, time)); break;
    default: break;
  }
}

void MSG_WriteDeltaOmnvars(NetMsg* msg, int time, int count, int indexBits,
                           const OmnvarSlot* from, const OmnvarSlot* to, int firstIndex) {
  int i = 0;
  while (i < count) {
    const OmnvarDef* def = Omnvar_GetDef(firstIndex + i);
    if (!def || !Omnvar_ValueChanged(def, &from[i], &to[i])) {
      i++;
      continue;
    }
    // Neighbouring changes form a run that sends its index once. Changes in slots 3, 4 and 9 are
    // written as 1, index 3, value, 1, value, 0, then 1, index 9, value, 0, and a last 0 ends the
    // list.
    MSG_WriteBit1(msg);
    // With no index bits the reader assumes slot 0, so that setting suits a single slot only.
    if (indexBits > 0) MSG_WriteBits(msg, static_cast<uint32_t>(i), indexBits);
    MSG_WriteOmnvarValue(msg, time, def, &from[i], &to[i]);
    for (i++; i < count; i++) {
      def = Omnvar_GetDef(firstIndex + i);
      if (!def || !Omnvar_ValueChanged(def, &from[i], &to[i])) break;
      MSG_WriteBit1(msg);
      MSG_WriteOmnvarValue(msg, time, def, &from[i], &to[i]);
    }
    MSG_WriteBit0(msg);
  }
  MSG_WriteBit0(msg);
}

void MSG_ReadDeltaOmnvars(NetMsg* msg, int time, int count, int indexBits,
                          const OmnvarSlot* from, OmnvarSlot* to, int firstIndex) {
  // Old and new may be the same array, since each value is combined with its old one before it is
  // replaced.
  if (to != from) {
    for (int i = 0; i < count; i++) to[i] = from[i];
  }
  while (MSG_ReadBit(msg) == 1) {
    uint32_t i = indexBits > 0 ? MSG_ReadBits(msg, indexBits) : 0;
    do {
      // The index also grows inside a run, so the range is checked for each value and not just for
      // the index that was read. An index without a definition is refused too, because its width
      // and type would be unknown.
      const OmnvarDef* def = msg->overflowed || i >= static_cast<uint32_t>(count) ? nullptr : Omnvar_GetDef(firstIndex + static_cast<int>(i));
      if (!def) {
        MSG_DiscardRemaining(msg);
        return;
      }
      MSG_ReadOmnvarValue(msg, time, def, &from[i], &to[i]);
      i++;
    } while (MSG_ReadBit(msg) == 1);
  }
}

static void MSG_PlayerStateOmnvars(int* count, int* bits, int* first) {
  *count = Omnvar_GetPlayerStateCount();
  // Keeps both directions inside the player state's array when more omnvars are defined than it
  // has slots.
  if (*count > PS_OMNVAR_SLOTS) *count = PS_OMNVAR_SLOTS;
  *bits = Omnvar_GetPlayerStateIndexBits();
  *first = Omnvar_GetPlayerStateStartIndex();
}

// ---------------------------------------------------------------------------------------
// The whole delta

void MSG_WriteDeltaPlayerstate(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                               const PlayerState* from, const PlayerState* to) {
  // Must run before a null old state is replaced by the default, since the shortcut is refused
  // when there is no old state.
  bool shortcut = MSG_PredictionShortcut(ctx, from, to);
  bool keep = MSG_KeepMode(ctx, to);
  if (!from) from = MSG_DefaultPlayerState();
  MSG_WriteBit(msg, shortcut);
  MSG_WriteBit(msg, keep);
  MSG_WritePlayerStateTable(ctx, msg, time, from, to, shortcut, keep);
  MSG_WriteStats(msg, from, to);
  MSG_WriteClips(msg, from, to);
  MSG_WriteWeapons(msg, ctx->clientNum, from, to, keep);
  MSG_WriteAmmo(msg, from, to);
  MSG_WriteSubRecords(ctx, msg, time, from, to);
  // One bit covers both element lists, so a change in either sends both. The comparison is by
  // bytes and may open the section even when no row differs.
  if (std::memcmp(from->hudElems, to->hudElems, sizeof(to->hudElems)) == 0 &&
      std::memcmp(from->archivedHudElems, to->archivedHudElems, sizeof(to->archivedHudElems)) == 0) {
    MSG_WriteBit0(msg);
  } else {
    MSG_WriteBit1(msg);
    MSG_WriteDeltaHudElems(msg, time, from->archivedHudElems, to->archivedHudElems,
                           PS_ARCHIVED_HUD_ELEMS, HUD_ARCHIVED_COUNT_BITS, ctx->originBase);
    MSG_WriteDeltaHudElems(msg, time, from->hudElems, to->hudElems, PS_HUD_ELEMS, HUD_COUNT_BITS,
                           ctx->originBase);
  }
  int count, bits, first;
  MSG_PlayerStateOmnvars(&count, &bits, &first);
  MSG_WriteDeltaOmnvars(msg, time, count, bits, from->omnvars, to->omnvars, first);
}

void MSG_ReadDeltaPlayerstate(const MsgClientContext* client, NetMsg* msg, int time,
                              const PlayerState* from, PlayerState* to, bool clientFlag) {
  static const MsgClientContext noClient = {0, 0};
  if (!client) client = &noClient;
  if (!from) from = MSG_DefaultPlayerState();
  // The section readers store only what arrives and depend on this copy for the rest. The two
  // states must not overlap.
  std::memcpy(static_cast<void*>(to), from, sizeof(PlayerState));
  // Has to agree with the writer's archive mode, which decides whether predicted rows are coded
  // against 0 or the old value.
  bool archive = !clientFlag;
  const float* originBase = clientFlag ? MSG_ClientOriginBase() : MSG_ServerOriginBase();
  bool shortcut = MSG_ReadBit(msg) == 1;
  bool keep = MSG_ReadBit(msg) == 1;
  MSG_ReadPlayerStateTable(client, msg, time, from, to, shortcut, keep, archive, originBase);
  // A return here or below leaves the new state partly updated, so the caller must test the
  // message before using it.
  if (msg->overflowed) return;
  MSG_ReadStats(msg, to);
  MSG_ReadClips(msg, to);
  if (msg->overflowed) return;
  // The client number must equal the one in the writer's context, or the one-bit item flag would
  // turn into another client's value.
  MSG_ReadWeapons(msg, client->clientNum, to, keep);
  MSG_ReadAmmo(msg, to);
  if (msg->overflowed) return;
  MSG_ReadSubRecords(msg, time, from, to, originBase);
  if (msg->overflowed) return;
  if (MSG_ReadBit(msg) == 1) {
    MSG_ReadDeltaHudElems(msg, time, from->archivedHudElems, to->archivedHudElems,
                          PS_ARCHIVED_HUD_ELEMS, HUD_ARCHIVED_COUNT_BITS, originBase);
    if (msg->overflowed) return;
    MSG_ReadDeltaHudElems(msg, time, from->hudElems, to->hudElems, PS_HUD_ELEMS, HUD_COUNT_BITS, originBase);
    if (msg->overflowed) return;
  }
  int count, bits, first;
  MSG_PlayerStateOmnvars(&count, &bits, &first);
  MSG_ReadDeltaOmnvars(msg, time, count, bits, from->omnvars, to->omnvars, first);
}
