// List entries of client states, agent states and archived entities, the score block and the
// per-client omnvars.

#include <cstring>

#include "net/msg_delta.h"
#include "net/msg_delta_local.h"

// Codes the parts of a snapshot that are sent as lists or small blocks, each writer paired with a
// reader that takes the same bits in the same order. The entry coders find the last changed table
// row and hand the member work to the shared delta functions, and their readers begin at the
// removal bit, with the number passed in by the caller. The score block is coded by hand instead,
// as XORs of clamped values behind change bits. A missing old client, agent or score block is
// replaced by a fixed default, which must be the same at both ends.
constexpr int ARCHIVED_STEP_BITS = 3;

// Built once on the first call and kept for the life of the program, so the pointer stays valid. A
// client with no old state is coded against it, so a changed default here breaks reading unless
// both ends change together.
const ClientState* MSG_DefaultClientState() {
  static const ClientState state = [] {
    ClientState s = {};
    s.csMember07 = MSG_ENTITY_NONE;
    return s;
  }();
  return &state;
}

static const AgentState* MSG_DefaultAgentState() {
  static const AgentState state = {};
  return &state;
}

// An entry of the client or agent list: the entry bit, the number, the removal bit, then the
// delta with unary steps.
static void MSG_WriteListEntry(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                               const void* to, size_t bytes, int fromNumber, int toNumber, bool force,
                               int numberBits, const NetFieldTable* table) {
  // A removed entry is named by its old number, since there is no new state to take one from.
  if (!to) {
    MSG_WriteBit1(msg);
    MSG_WriteEntityIndex(msg, fromNumber, numberBits);
    MSG_WriteBit1(msg);
    return;
  }
  // The function gives one past the last changed row, so subtracting 1 yields that row, or -1 when
  // nothing changed.
  int lc = MSG_LastChangedFieldOf(from, to, bytes, table->rowCount, table->rows) - 1;
  // An unchanged entry leaves no bits at all, not even the entry bit. With force it is written
  // with lc at -1, which announces the entry without any changed row.
  if (lc < 0 && !force) return;
  MSG_WriteBit1(msg);
  MSG_WriteEntityIndex(msg, toNumber, numberBits);
  MSG_WriteBit0(msg);
  MSG_WriteDeltaStruct(ctx, msg, time, from, to, false, lc, table->rowCount, table->rows, 1, false, false);
}

void MSG_WriteDeltaClient(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                          const ClientState* from, const ClientState* to, bool force) {
  if (!from && !to) return;
  const ClientState* old = from ? from : MSG_DefaultClientState();
  MSG_WriteListEntry(ctx, msg, time, old, to, sizeof(ClientState), old->clientNum,
                     to ? to->clientNum : 0, force, MSG_CLIENT_NUM_BITS, &NetFieldTableList[NETF_TABLE_CLIENT]);
}

int MSG_ReadDeltaClient(NetMsg* msg, int time, const ClientState* from, ClientState* to, int number) {
  // On removal the function returns before the copy, so the caller's state is left as it was.
  if (MSG_ReadBit(msg) != 0) return 1;
  const ClientState* old = from ? from : MSG_DefaultClientState();
  *to = *old;
  // The number travels in front of the delta, so it has to replace the one copied from the old or
  // default state.
  to->clientNum = static_cast<uint8_t>(number);
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_CLIENT];
  // The step width of 1 has to match the writer's. Unsent rows need no copying because the whole
  // old state is already in place.
  MSG_ReadDeltaStructBody(msg, time, old, to, t->rowCount, t->rows, 1, false, false, MSG_ClientOriginBase());
  return 0;
}

void MSG_WriteDeltaAgent(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                         const AgentState* from, const AgentState* to, bool force) {
  if (!from && !to) return;
  const AgentState* old = from ? from : MSG_DefaultAgentState();
  MSG_WriteListEntry(ctx, msg, time, old, to, sizeof(AgentState), old->agentNum,
                     to ? to->agentNum : 0, force, MSG_AGENT_NUM_BITS, &NetFieldTableList[NETF_TABLE_AGENT]);
}

int MSG_ReadDeltaAgent(NetMsg* msg, int time, const AgentState* from, AgentState* to, int number) {
  if (MSG_ReadBit(msg) != 0) return 1;
  const AgentState* old = from ? from : MSG_DefaultAgentState();
  *to = *old;
  to->agentNum = static_cast<uint16_t>(number);
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_AGENT];
  MSG_ReadDeltaStructBody(msg, time, old, to, t->rowCount, t->rows, 1, false, false, MSG_ClientOriginBase());
  return 0;
}

// Returns whether anything was written. There is no entry bit here and no default for a null old
// entity, so from must be given even for a new one.
bool MSG_WriteDeltaArchivedEntity(SnapshotWriteContext* ctx, NetMsg* msg, int time,
                                  const ArchivedEntity* from, const ArchivedEntity* to, bool force) {
  if (!to) {
    MSG_WriteEntityIndex(msg, from->s.number, MSG_ENTITY_NUM_BITS);
    MSG_WriteBit1(msg);
    return true;
  }
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_ARCHIVED];
  int lc = MSG_LastChangedFieldOf(from, to, sizeof(ArchivedEntity), t->rowCount, t->rows) - 1;
  if (lc < 0 && !force) return false;
  MSG_WriteEntityIndex(msg, to->s.number, MSG_ENTITY_NUM_BITS);
  MSG_WriteBit0(msg);
  MSG_WriteDeltaStruct(ctx, msg, time, from, to, false, lc, t->rowCount, t->rows, ARCHIVED_STEP_BITS,
                       false, true);
  return true;
}

int MSG_ReadDeltaArchivedEntity(NetMsg* msg, int time, const ArchivedEntity* from, ArchivedEntity* to,
                                int number) {
  *to = *from;
  to->s.number = static_cast<uint16_t>(number);
  // Unlike the client and agent readers, this one has already filled the new entity when it finds
  // the removal bit, so a return of 1 leaves a copy of the old entity under the given number.
  if (MSG_ReadBit(msg) != 0) return 1;
  const NetFieldTable* t = &NetFieldTableList[NETF_TABLE_ARCHIVED];
  // The type check is on: when the entity's type differs from the old one, rows are coded against
  // 0, because old members may belong to another type.
  MSG_ReadDeltaStructBody(msg, time, from, to, t->rowCount, t->rows, ARCHIVED_STEP_BITS, true, false,
                          MSG_ServerOriginBase());
  return 0;
}

// ---------------------------------------------------------------------------------------
// Scores

// Each member's limit and width; on the wire in the order a, d, b, c, e, f, g, h, i.
struct ScoreMember {
  uint16_t ClientScoreRecord::*member16;
  uint32_t limit;
  // The width must be able to hold the limit, as 10 bits (up to 1023) hold 999.
  int bits;
};

static uint32_t MSG_ScoreClamp(uint32_t v, uint32_t limit) { return v > limit ? limit : v; }

// Values above the wire range travel clamped; the old value is clamped the same way so that
// the reader, which only ever held the clamped value, applies the change to what it has.
static void MSG_WriteScoreValue(NetMsg* msg, uint32_t from, uint32_t to, uint32_t limit, int bits) {
  // With a limit of 999, a change from 998 to 1200 becomes 998 to 999 and is sent as XOR 1, while
  // 1000 to 1200 becomes 999 to 999 and costs a single 0 bit.
  uint32_t a = MSG_ScoreClamp(from, limit), b = MSG_ScoreClamp(to, limit);
  if (a == b) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  MSG_WriteXorBits(msg, a ^ b, bits);
}

static uint32_t MSG_ReadScoreValue(NetMsg* msg, uint32_t from, int bits) {
  if (MSG_ReadBit(msg) != 1) return from;
  uint32_t mask = (1u << bits) - 1;
  // Undoes the writer's XOR: an old 998 with a received 1 gives 999. The mask keeps the result
  // inside the member's width.
  return (from ^ MSG_ReadXorBits(msg, bits)) & mask;
}

// Writer and reader both walk this array, so its order and widths are the wire format.
static constexpr ScoreMember s_scoreMembers[] = {
    {&ClientScoreRecord::d, 999, 10},   {&ClientScoreRecord::b, 65535, 16},
    {&ClientScoreRecord::c, 65535, 16}, {&ClientScoreRecord::e, 999, 10},
    {&ClientScoreRecord::f, 65535, 16}, {&ClientScoreRecord::g, 999, 10},
    {&ClientScoreRecord::h, 63, 6},     {&ClientScoreRecord::i, 31, 5},
};
constexpr uint32_t SCORE_A_LIMIT = 8;
constexpr int SCORE_A_BITS = 5;
constexpr uint32_t SCORE_TEAM_LIMIT = 65535;
constexpr uint32_t SCORE_SMALL_LIMIT = 2;
constexpr int SCORE_SMALL_BITS = 2;

// Compares the unclamped values. A change wholly above a limit therefore still marks the record,
// which then costs its record bit and nine 0 bits.
static bool MSG_ScoreRecordChanged(const ClientScoreRecord& x, const ClientScoreRecord& y) {
  if (x.a != y.a) return true;
  for (const ScoreMember& m : s_scoreMembers) {
    if (x.*m.member16 != y.*m.member16) return true;
  }
  return false;
}

void MSG_WriteClientScores(NetMsg* msg, const ClientScoreBlock* from, const ClientScoreBlock* to) {
  static const ClientScoreBlock zero = {};
  if (!from) from = &zero;
  bool recordChanged[MSG_MAX_CLIENTS];
  bool anyRecord = false, anySmall = false;
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    recordChanged[k] = MSG_ScoreRecordChanged(from->records[k], to->records[k]);
    anyRecord = anyRecord || recordChanged[k];
    anySmall = anySmall || from->smallValues[k] != to->smallValues[k];
  }
  bool anyTeam = from->teamValues[0] != to->teamValues[0] || from->teamValues[1] != to->teamValues[1];
  // All changes are gathered before the first write, because this leading bit covers the whole
  // block.
  if (!anyTeam && !anyRecord && !anySmall) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  for (int t = 0; t < 2; t++) MSG_WriteScoreValue(msg, from->teamValues[t], to->teamValues[t], SCORE_TEAM_LIMIT, 16);
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    // Each record has its own bit, so no index is sent and the position in the loop identifies the
    // client.
    if (!recordChanged[k]) {
      MSG_WriteBit0(msg);
      continue;
    }
    MSG_WriteBit1(msg);
    const ClientScoreRecord& x = from->records[k];
    const ClientScoreRecord& y = to->records[k];
    MSG_WriteScoreValue(msg, x.a, y.a, SCORE_A_LIMIT, SCORE_A_BITS);
    for (const ScoreMember& m : s_scoreMembers) MSG_WriteScoreValue(msg, x.*m.member16, y.*m.member16, m.limit, m.bits);
  }
  if (!anySmall) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    MSG_WriteScoreValue(msg, from->smallValues[k], to->smallValues[k], SCORE_SMALL_LIMIT, SCORE_SMALL_BITS);
  }
}

void MSG_ReadClientScores(NetMsg* msg, const ClientScoreBlock* from, ClientScoreBlock* to) {
  static const ClientScoreBlock zero = {};
  if (!from) from = &zero;
  *to = *from;
  // What is not sent keeps the old value from the copy above, so an early return still leaves a
  // complete block.
  if (MSG_ReadBit(msg) != 1) return;
  for (int t = 0; t < 2; t++) to->teamValues[t] = MSG_ReadScoreValue(msg, from->teamValues[t], 16);
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    if (MSG_ReadBit(msg) != 1) continue;
    const ClientScoreRecord& x = from->records[k];
    ClientScoreRecord& y = to->records[k];
    y.a = static_cast<uint8_t>(MSG_ReadScoreValue(msg, x.a, SCORE_A_BITS));
    for (const ScoreMember& m : s_scoreMembers) {
      y.*m.member16 = static_cast<uint16_t>(MSG_ReadScoreValue(msg, x.*m.member16, m.bits));
    }
  }
  if (MSG_ReadBit(msg) != 1) return;
  for (int k = 0; k < MSG_MAX_CLIENTS; k++) {
    to->smallValues[k] = MSG_ReadScoreValue(msg, from->smallValues[k], SCORE_SMALL_BITS);
  }
}

// ---------------------------------------------------------------------------------------
// Per-client omnvars: the global and per-client slots, from index 0.

void MSG_WriteDeltaClientOmnvars(NetMsg* msg, int time, const OmnvarSlot* from, const OmnvarSlot* to) {
  // The start of the player-state range serves as the count: with a start of 40, slots 0 to 39 are
  // coded here.
  MSG_WriteDeltaOmnvars(msg, time, Omnvar_GetPlayerStateStartIndex(), Omnvar_GetIndexBits(), from, to, 0);
}

void MSG_ReadDeltaClientOmnvars(NetMsg* msg, int time, const OmnvarSlot* from, OmnvarSlot* to) {
  MSG_ReadDeltaOmnvars(msg, time, Omnvar_GetPlayerStateStartIndex(), Omnvar_GetIndexBits(), from, to, 0);
}
