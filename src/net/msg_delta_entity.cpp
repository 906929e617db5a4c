// Entity list entries: the entity number, removal and no-change forms, and the delta of the
// fields with the table of the entity's type.

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

// Codes one entry of an entity list from a pair of entity states, and decodes it again. An entry
// is the number, coded against the message's lastEntityRef, then a removed bit, a changed bit and,
// if that is set, a position-force bit, a 7-bit last row and the changed rows. On the way out
// MSG_WriteDeltaEntityEntry shifts times, sets the context flags and drops equal states before
// MSG_WriteDeltaEntity picks the rows. MSG_ReadDeltaEntity takes the same bits in the same order,
// so a change to one side needs its match on the other.
constexpr int MSG_ENTITY_LC_BITS = 7;
constexpr int MSG_ENTITY_STEP_BITS = 3;
constexpr uint32_t MSG_LINK_ENTITY_MASK = 0x7FF;
constexpr int MSG_SHORT_STEP_LIMIT = 512;  // 9-bit steps of an 11-bit list

// Types from ET_EVENTS up share one table, so an event's number never becomes a table index.
const NetFieldTable* MSG_GetEntityFieldTable(uint32_t eType) {
  return &NetFieldTableList[eType < ET_EVENTS ? eType : static_cast<uint32_t>(NETF_TABLE_EVENT)];
}

// Three forms, shown for an 11-bit list with lastEntityRef 10: 11 is the single bit 1; 40 is 0, 0
// and the step 30 in 9 bits; 600 is 0, 1 and the whole number in 11 bits, since its step of 590
// does not fit.
void MSG_WriteEntityIndex(NetMsg* msg, int number, int width) {
  if (number < 0 || number >= (1 << width)) {
    msg->overflowed = 1;
    return;
  }
  if (number == msg->lastEntityRef + 1) {
    MSG_WriteBit1(msg);
  } else {
    MSG_WriteBit0(msg);
    if (width == MSG_ENTITY_NUM_BITS) {
      int step = number - msg->lastEntityRef;
      if (step < 0) {
        // Lists go in increasing order; a step back cannot be coded.
        msg->overflowed = 1;
        return;
      }
      if (step < MSG_SHORT_STEP_LIMIT) {
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(step), 9);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(number), MSG_ENTITY_NUM_BITS);
      }
    } else {
      // Narrower lists send the whole number, so here a number may also be lower than the last
      // one.
      MSG_WriteBits(msg, static_cast<uint32_t>(number), width);
    }
  }
  // Both sides must move the reference after each number, removed entries included, or all later
  // numbers decode wrongly.
  msg->lastEntityRef = number;
}

int MSG_ReadEntityIndex(NetMsg* msg, int width) {
  int64_t number;
  if (MSG_ReadBit(msg) == 1) {
    // The sum is taken in 64 bits so that no value of lastEntityRef can overflow it before the
    // range test below.
    number = static_cast<int64_t>(msg->lastEntityRef) + 1;
  } else if (width == MSG_ENTITY_NUM_BITS) {
    if (MSG_ReadBit(msg) == 0) {
      number = static_cast<int64_t>(msg->lastEntityRef) + (MSG_ReadBits(msg, 9) & 511);
    } else {
      number = MSG_ReadBits(msg, MSG_ENTITY_NUM_BITS) & 2047;
    }
  } else {
    number = MSG_ReadBits(msg, width) & ((1u << width) - 1);
  }
  int limit = (1 << width) - 1;
  // A step can lead past the width: reference 2040 plus 20 gives 2060, which is refused and comes
  // back as 2047.
  if (msg->overflowed || number < 0 || number > limit) {
    // Past the width: the list ends here (for entities at the terminating number).
    MSG_DiscardRemaining(msg);
    number = limit;
  }
  msg->lastEntityRef = static_cast<int>(number);
  return static_cast<int>(number);
}

// A time of 0 stays 0 whatever the shift. The sums are made unsigned because signed overflow would
// be undefined.
void MSG_ShiftEntityTimes(EntityState* state, int shift) {
  auto add = [shift](int32_t* t) {
    if (*t) *t = static_cast<int32_t>(static_cast<uint32_t>(*t) + static_cast<uint32_t>(shift));
  };
  add(&state->pos.trTime);
  add(&state->apos.trTime);
  add(&state->time);
  uint32_t type = state->eType;
  // Only for these types is the first typeData word shifted as a time. Elsewhere it can hold
  // something else, such as the entity number that ET_SCRIPTMOVER gets as its default below.
  if (state->typeData[0] && (type == ET_MISSILE || type == ET_GENERAL || type == ET_EVENTS + 124)) {
    state->typeData[0] += static_cast<uint32_t>(shift);
  }
}

// Overwrites only the members named for the type and keeps the rest, so the type must be settled
// before the call.
void MSG_SetEntityBaselineDefaults(EntityState* state, uint32_t eType, int number) {
  switch (eType) {
    case ET_PLAYER:
      state->esMember6 = 7;
      state->refEntityNum = MSG_ENTITY_WORLD;
      state->clientNum = static_cast<int8_t>(number);
      state->pos.trType = 3;
      state->apos.trType = 1;
      break;
    case ET_CORPSE:
    case ET_AGENT:
      state->esMember6 = 7;
      state->refEntityNum = MSG_ENTITY_WORLD;
      break;
    case ET_ITEM:
      state->clientNum = 42;
      state->refEntityNum = MSG_ENTITY_WORLD;
      break;
    case ET_SCRIPTMOVER:
      state->typeData[0] = MSG_ENTITY_NONE;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------
// The entity change rule

static bool MSG_IsForcedPositionKind(const NetField* f) {
  // Tests the row's `bits` rather than its kind, because kinds are shared: -112 and 0 are both
  // NETF_FLOAT, and -83 and -92 are both NETF_COORD_X, yet only the first of each pair belongs
  // here.
  switch (f->bits) {
    case -112: case -111: case -108: case -83: case -82: case -81:
      return true;
    default:
      return f->kind == NETF_ANGLE12;
  }
}

static bool MSG_TrajectoryUsesDuration(uint32_t trType) {
  return trType == 3 || trType == 4 || trType == 7 || trType == 8 || trType == 11;
}

// Rows 0x400 are held back for an entity the sound-event list flags, rows 0x800 otherwise.
static uint16_t MSG_SoundSuppressedFlags(const SnapshotWriteContext* ctx, const EntityState* to) {
  // For a type below ET_EVENTS the subtraction wraps to a huge number; the first test of the next
  // line turns those types away.
  uint32_t event = to->eType - ET_EVENTS;
  if (to->eType < ET_EVENTS || (event != EV_SOUND_ALIAS && event != EV_SOUND_ALIAS_AS_MASTER)) return 0;
  for (int i = 0; i < ctx->soundEventCount; i++) {
    // The first entry with this number decides. An entity that is not in the list counts as not
    // flagged.
    if (ctx->soundEvents[i].entityNum == to->number) {
      return ctx->soundEvents[i].flag ? NETF_SOUND_LISTED : NETF_SOUND_UNLISTED;
    }
  }
  return NETF_SOUND_UNLISTED;
}

// What can make a row go out unchanged: position force, trajectory-type changes that force the
// durations, pending event force flags.
static bool MSG_EntityMayForceRows(SnapshotWriteContext* ctx, const EntityState* from, const EntityState* to) {
  // Each force rule in MSG_EntityRowSent needs its condition covered here. On false, rows with
  // equal bytes are dropped before those rules are reached.
  if (ctx->positionForce || from->pos.trType != to->pos.trType || from->apos.trType != to->apos.trType) return true;
  // The client number indexes eventForce, so it is checked against that array's 18 entries first.
  if (to->eType != ET_PLAYER || to->clientNum < 0 || to->clientNum >= MSG_MAX_CLIENTS) return false;
  const uint8_t* flags = ctx->eventForce[to->clientNum];
  return flags[0] | flags[1] | flags[2] | flags[3];
}

// The order of the rules matters: force comes before suppression, so a forced row goes out even if
// it is unchanged or carries a suppress flag. Only what neither group settles is decided by
// comparing the values.
static bool MSG_EntityRowSent(SnapshotWriteContext* ctx, const EntityState* from,
                              const EntityState* to, const NetField* f, uint16_t soundSuppressed,
                              bool mayForce, uint64_t changedBlocks) {
  if (!mayForce && (!(f->blockMask & changedBlocks) || MSG_FieldBytesEqual(from, to, f))) return false;
  bool linked = (to->linkWord & MSG_LINK_ENTITY_MASK) != 0;
  bool missile = to->eType == ET_MISSILE;
  bool corpse = to->eType == ET_CORPSE;
  bool posDelta = f->bits == -80 || f->bits == -69;
  bool angDelta = f->bits == -78 || f->bits == -68;
  // Angle rows are judged by the angle trajectory, all others by the position trajectory.
  const Trajectory* trNew = f->bits == -73 || angDelta ? &to->apos : &to->pos;
  const Trajectory* trOld = f->bits == -73 || angDelta ? &from->apos : &from->pos;

  // Force.
  if (ctx->positionForce && MSG_IsForcedPositionKind(f)) return true;
  if ((posDelta || angDelta) && ctx->positionForce && !corpse && !(missile && trNew->trType == 0)) return true;
  if (f->bits == -71 || f->bits == -73) {
    // A switch to type 7 or 8, or to 0 for anything but a missile, sends the duration even if its
    // value is equal. From 3 to 7 forces it; from 7 to 7 does not.
    uint32_t a = trOld->trType, b = trNew->trType;
    if ((b == 7 && a != 7) || (b == 8 && a != 8) || (b == 0 && a != 0 && !missile)) return true;
  }
  if (f->kind == NETF_EVENT && to->eType == ET_PLAYER) {
    uint8_t* flag = MSG_EventForceFlag(ctx, to, f);
    // A pending flag sends the slot even when the event is the same. The flag is only looked at
    // here, not cleared.
    if (flag && *flag && !ctx->suppressPlayerEvents) return true;
  }

  // Suppress.
  if (f->flags & soundSuppressed) return false;
  if ((f->flags & NETF_SUPPRESSIBLE) && ctx->suppressFlagged) return false;
  if (f->kind == NETF_EVENT && to->eType == ET_PLAYER && ctx->suppressPlayerEvents) return false;
  // While an entity is linked these rows stay behind, so the receiver's copy may be old. That is
  // why the entry that unlinks it sets the position force and sends them all.
  if (MSG_IsForcedPositionKind(f) && linked) return false;
  if ((posDelta || angDelta) && !linked && missile && trNew->trType == 0) return false;
  // An unlinked entity on a trajectory type without a duration, such as 1, does not send a changed
  // one.
  if ((f->bits == -71 || f->bits == -73) && !linked && !MSG_TrajectoryUsesDuration(trNew->trType)) {
    if (trNew->trType != 0 || trOld->trType == 0 || missile) return false;
  }
  return !MSG_FieldUnchanged(from, to, f);
}

// The rows of each entity table that touch each 16-byte block of the state: with nothing that
// forces a row, only the rows of the changed blocks can go out.
constexpr int MSG_ENTITY_BLOCKS = sizeof(EntityState) / MSG_BLOCK_BYTES;
// Two 64-bit words for each block. A caller with more rows than this gets the full scan instead.
constexpr int MSG_INDEXED_ROWS = 128;
// Fewer than 64 blocks keeps the shift that builds the block mask in MSG_WriteDeltaEntity defined.
static_assert(sizeof(EntityState) % MSG_BLOCK_BYTES == 0 && MSG_ENTITY_BLOCKS < 64);

// Bit i % 64 of byBlock[b][i / 64] is set when row i touches block b: row 70 is bit 6 of word 1.
struct EntityRowIndex {
  const NetField* rows;
  int rowCount;
  uint64_t byBlock[MSG_ENTITY_BLOCKS][MSG_INDEXED_ROWS / 64];
};

struct EntityRowIndexes {
  EntityRowIndex tables[NETF_TABLE_EVENT + 1];
};

static EntityRowIndexes MSG_BuildEntityRowIndexes() {
  EntityRowIndexes out{};
  for (int t = 0; t <= NETF_TABLE_EVENT; t++) {
    EntityRowIndex* index = &out.tables[t];
    index->rows = NetFieldTableList[t].rows;
    index->rowCount = NetFieldTableList[t].rowCount;
    for (int i = 0; i < index->rowCount && i < MSG_INDEXED_ROWS; i++) {
      for (int b = 0; b < MSG_ENTITY_BLOCKS; b++) {
        if (index->rows[i].blockMask & (uint64_t{1} << b)) index->byBlock[b][i / 64] |= uint64_t{1} << (i % 64);
      }
    }
  }
  return out;
}

static const EntityRowIndex* MSG_FindEntityRowIndex(const NetField* table, int rowCount) {
  // Built on the first call. C++ makes that initialisation safe between threads, and afterwards
  // the indexes are only read, so the server and main threads can share them.
  static const EntityRowIndexes indexes = MSG_BuildEntityRowIndexes();
  if (rowCount > MSG_INDEXED_ROWS) return nullptr;
  for (const EntityRowIndex& index : indexes.tables) {
    // A caller may code only the first rows of a table; the index still serves, as the caller cuts
    // its candidates at rowCount.
    if (index.rows == table && index.rowCount >= rowCount) return &index;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Writing

int MSG_WriteDeltaEntity(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                         const EntityState* from, const EntityState* to, bool force,
                         int rowCount, int numberWidth, const NetField* table) {
  // All rows are decided before anything is written, because the last changed row stands ahead of
  // the rows in the message.
  int startBits = MSG_GetUsedBitCount(msg);
  uint8_t send[NETF_MAX_ROWS];
  uint8_t zero[NETF_MAX_ROWS];
  uint16_t soundSuppressed = MSG_SoundSuppressedFlags(ctx, to);
  bool typeChanged = from->eType != to->eType;
  bool mayForce = MSG_EntityMayForceRows(ctx, from, to);
  uint64_t changedBlocks = MSG_ChangedBlocks(from, to, sizeof(EntityState));
  int lc = -1;
  const EntityRowIndex* index = mayForce ? nullptr : MSG_FindEntityRowIndex(table, rowCount);
  if (index) {
    uint64_t candidates[MSG_INDEXED_ROWS / 64] = {};
    // Each round takes the lowest set bit and clears it with m & (m - 1). The mask keeps the bit
    // number inside byBlock.
    for (uint64_t m = changedBlocks & ((uint64_t{1} << MSG_ENTITY_BLOCKS) - 1); m; m &= m - 1) {
      for (int w = 0; w < MSG_INDEXED_ROWS / 64; w++) candidates[w] |= index->byBlock[__builtin_ctzll(m)][w];
    }
    // Rows outside the candidates are never visited below, so their marks must be cleared here.
    std::memset(send, 0, static_cast<size_t>(rowCount));
    for (int w = 0; w < MSG_INDEXED_ROWS / 64; w++) {
      for (uint64_t m = candidates[w]; m; m &= m - 1) {
        const int i = w * 64 + __builtin_ctzll(m);
        // Bits come in rising order, so nothing after this one in the word can be in range. The
        // same order leaves lc at the highest row sent.
        if (i >= rowCount) break;
        send[i] = MSG_EntityRowSent(ctx, from, to, &table[i], soundSuppressed, mayForce, changedBlocks);
        if (send[i]) lc = i;
      }
    }
  } else {
    for (int i = 0; i < rowCount; i++) {
      send[i] = MSG_EntityRowSent(ctx, from, to, &table[i], soundSuppressed, mayForce, changedBlocks);
      if (send[i]) lc = i;
    }
  }
  if (lc >= 0) {
    // These rows are coded against 0 instead of the old value. The reader works out the same
    // choice from the type and the position-force bit, so this must agree with its MsgRowZeroRule.
    for (int i = 0; i <= lc; i++) zero[i] = typeChanged || (ctx->positionForce && MSG_IsPositionKind(&table[i]));
  }
  // Without force an unchanged entity leaves no trace in the message. With force it still sends
  // its number and two 0 bits.
  if (lc < 0 && !force) return 0;
  MSG_WriteEntityIndex(msg, to->number, numberWidth);
  MSG_WriteBit0(msg);  // not removed
  if (lc < 0) {
    MSG_WriteBit0(msg);  // no change
  } else {
    MSG_WriteBit1(msg);
    MSG_WriteBit(msg, ctx->positionForce);
    MSG_WriteBits(msg, static_cast<uint32_t>(lc), MSG_ENTITY_LC_BITS);
    MSG_WriteDeltaRows(ctx, msg, time, from, to, table, lc, send, zero, MSG_ENTITY_STEP_BITS,
                       to->eType == ET_PLAYER);
    // Sent only with changed rows; a forced corpse entry without changes carries no such bit.
    if (to->eType == ET_CORPSE && ctx->corpseBitWanted) MSG_WriteBit(msg, ctx->corpseBit);
  }
  return MSG_GetUsedBitCount(msg) - startBits;
}

void MSG_InitEntityEntryRecording(NetMsg* recording, MsgWriteLog* log, int number) {
  MSG_InitRecording(recording, log);
  recording->lastEntityRef = number - 1;
}

int MSG_EndEntityEntryRecording(const NetMsg* recording, MsgWriteLog* log, int* maxBytes) {
  *maxBytes = 0;
  if (recording->overflowed) return -1;
  if (log->count == 0) return 0;
  // The recording must open with the single 1 bit of the number. Anything else could not be split
  // from the rest, so the entry is reported as not replayable.
  if (log->ops[0].kind != MSG_OP_BIT || log->ops[0].value != 1) return -1;
  const int count = MSG_JoinBitWrites(log->ops + 1, log->count - 1);
  *maxBytes = MSG_MaxBytesOfWrites(log->ops + 1, count) + 2 * MSG_BITS_MIN_FREE_BYTES;
  return 1 + count;
}

// The ops must begin after the recorded number bit, since the number is coded anew here: one bit
// in the recording can become 11 if this message's last number lies 30 below.
void MSG_ReplayEntityEntry(NetMsg* msg, int number, const MsgWriteOp* ops, int count) {
  MSG_WriteEntityIndex(msg, number, MSG_ENTITY_NUM_BITS);
  MSG_ReplayWrites(msg, ops, count);
}

// A link word whose low 11 bits go from 5 to 0 sets the position force; 5 to 6 or 0 to 0 clears
// it. Both flags are set afresh for each pair, so nothing carries over from the entity before.
void MSG_SetEntityEntryContext(SnapshotWriteContext* ctx, const EntityState* from, const EntityState* to) {
  ctx->positionForce = (from->linkWord & MSG_LINK_ENTITY_MASK) && !(to->linkWord & MSG_LINK_ENTITY_MASK);
  ctx->exactOrigin = (to->eType == ET_PLAYER || to->eType == ET_AGENT) && (to->typeData[8] & 1);
}

bool MSG_WriteDeltaEntityEntry(SnapshotWriteContext* ctx, NetMsg* msg, int oldTimeShift,
                               int newTimeShift, int time, const EntityState* from,
                               const EntityState* to, bool force) {
  // False means that the entry was held back. True does not promise that bits were written.
  if (ctx->skip[0] && ctx->skip[1]) return false;
  // A null new state is a removal: the old number and a 1 bit. With both null nothing is written.
  if (!to) {
    if (from) {
      MSG_WriteEntityIndex(msg, from->number, MSG_ENTITY_NUM_BITS);
      MSG_WriteBit1(msg);
    }
    return true;
  }
  static const EntityState zeroState = {};
  EntityState shiftedFrom, shiftedTo;
  if (!from) from = &zeroState;
  // The shifts go into local copies, so the caller's states keep their own times. Old and new have
  // separate shifts, and the comparison below sees the shifted times.
  if (oldTimeShift || newTimeShift) {
    shiftedFrom = *from;
    shiftedTo = *to;
    MSG_ShiftEntityTimes(&shiftedFrom, oldTimeShift);
    MSG_ShiftEntityTimes(&shiftedTo, newTimeShift);
    from = &shiftedFrom;
    to = &shiftedTo;
  }
  // Needs a non-null old state and must come before the test below, which reads the position
  // force.
  MSG_SetEntityEntryContext(ctx, from, to);
  // Unchanged states of consecutive frames share one stored block.
  if (!force && !ctx->positionForce &&
      (from == to || std::memcmp(from, to, offsetof(EntityState, clientMask) + sizeof(to->clientMask)) == 0)) {
    // The comparison ends with clientMask, so a difference only in members after it sends nothing.
    return true;
  }
  const NetFieldTable* table = MSG_GetEntityFieldTable(to->eType);
  MSG_WriteDeltaEntity(ctx, msg, time, from, to, force, table->rowCount, MSG_ENTITY_NUM_BITS, table->rows);
  return true;
}

// ---------------------------------------------------------------------------------------
// Reading

int MSG_ReadDeltaEntity(NetMsg* msg, int time, const EntityState* from, EntityState* to,
                        int number, bool baseline) {
  *to = *from;
  to->number = static_cast<uint16_t>(number);
  // Only a removal returns 1. A refused message returns 0 like a good one, so callers must look at
  // `overflowed` to tell them apart.
  if (MSG_ReadBit(msg) == 1) return 1;
  // Declared at function level because `old` may point to it until the last row is read.
  EntityState base;
  const EntityState* old = from;
  if (MSG_ReadBit(msg) != 1) {
    if (baseline) {
      MSG_SetEntityBaselineDefaults(to, to->eType, number);
    }
    return 0;
  }
  bool positionForce = MSG_ReadBit(msg) == 1;
  uint32_t lc = MSG_ReadBits(msg, MSG_ENTITY_LC_BITS);
  // Seven bits can carry up to 127, so the limit is checked before lc is used.
  if (msg->overflowed || lc >= static_cast<uint32_t>(NETF_ENTITY_LC_LIMIT)) {
    MSG_DiscardRemaining(msg);
    return 0;
  }
  // The first step is read apart from the rest, because the type in row 0 must be known before a
  // table can be chosen. A step of 1 means row 0, a step of 4 row 3.
  int step = MSG_ReadIndexStep(msg, MSG_ENTITY_STEP_BITS, static_cast<int>(lc) + 1);
  if (step < 0) {
    MSG_DiscardRemaining(msg);
    return 0;
  }
  int first = step - 1;
  const NetFieldTable* typeTable = &NetFieldTableList[NETF_TABLE_ENTITY_TYPE_ROW];
  // If the first row is a later one, the type did not change and the copy from the old state
  // already holds it.
  if (first == 0) MSG_ReadFieldValue(msg, time, from, to, &typeTable->rows[0], false, MSG_ClientOriginBase());
  if (baseline) {
    // The defaults depend on the type, so they can be laid over the old state only now. The rows
    // then decode against this base, while the type just read and the number are put back into the
    // result.
    base = *from;
    MSG_SetEntityBaselineDefaults(&base, to->eType, number);
    uint8_t type = to->eType;
    *to = base;
    to->eType = type;
    to->number = static_cast<uint16_t>(number);
    old = &base;
  }
  const NetFieldTable* table = MSG_GetEntityFieldTable(to->eType);
  // An lc of 65 passes the general limit of 72 but would run past a table of 62 rows.
  if (static_cast<int>(lc) >= table->rowCount) {
    // A type whose table is shorter than the lc the message claims.
    msg->overflowed = 1;
    return 0;
  }
  MsgRowZeroRule rule;
  rule.typeCheck = true;
  rule.positionForce = positionForce;
  const float* originBase = MSG_ClientOriginBase();
  // The step to this row is already consumed, so its value must be read before MSG_ReadDeltaRows
  // goes on from there. Row 0 was read above and must not be read twice.
  if (first > 0 && !MSG_ReadFieldValue(msg, time, old, to, &table->rows[first],
                                       rule.Zero(table->rows, first, old, to), originBase)) {
    MSG_DiscardRemaining(msg);
    return 0;
  }
  MSG_ReadDeltaRows(msg, time, old, to, table->rows, static_cast<int>(lc), first,
                    MSG_ENTITY_STEP_BITS, false, rule, originBase, nullptr);
  // A motion law that no evaluator knows (15; 11 on the angles) is refused here, so that no
  // trajectory query of the game meets it. The client-physics laws pass: the velocity queries
  // of the client game ask for a law first.
  if (!BG_IsKnownTrajectoryType(to->pos.trType, true) ||
      !BG_IsKnownTrajectoryType(to->apos.trType, false)) {
    // By now the result is filled in, so a caller must not use it without checking `overflowed`.
    msg->overflowed = 1;
  }
  return 0;
}
