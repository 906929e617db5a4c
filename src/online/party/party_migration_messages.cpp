/*
 * Turns migration messages into a text head followed by packed bit fields, and back. Writer and
 * reader each switch on the message kind and have to handle the same fields in the same order and
 * width, because the stream carries no field tags. Small helpers keep the encoding of rounds,
 * slots and xuids identical on both sides.
 */
#include <cstdio>
#include <cstring>

#include "net/msg.h"
#include "online/party/party_migration.h"

namespace {

// Indexed by PartyMigrationKind, so the order has to follow the enum. The writer has its own
// format for findbest, but that entry must stay to keep the others in place.
const char* const kNames[] = {"findbest", "nominee", "migrateto", "sessinfo", "makehost", "makehosttest", "makehosterror"};

// A slot that does not fit the field (255: cannot host) travels as the field's all-ones value.
constexpr uint32_t kSlotMask = (1u << PARTY_MIGRATION_SLOT_BITS) - 1;
// Rounds travel modulo 4: round 5 is sent as 1, so a received round can only be compared with a
// round reduced the same way.
constexpr uint32_t kRoundMask = (1u << PARTY_MIGRATION_ROUND_BITS) - 1;

// With 5 bits the reserved value is 31, so -1 and 255 both go out as 31 and come back as 255.
// PARTY_MEMBER_SLOTS must not exceed 31, or a real slot 31 would read as "cannot host".
uint32_t SlotField(int32_t slot) { return slot >= 0 && slot < PARTY_MEMBER_SLOTS ? uint32_t(slot) : kSlotMask; }
int32_t SlotFrom(uint32_t field) { return field == kSlotMask ? PARTY_MIGRATION_NO_SLOT : int32_t(field); }

void WriteRound(NetMsg* msg, uint32_t round) { MSG_WriteBits(msg, round & kRoundMask, PARTY_MIGRATION_ROUND_BITS); }
void WriteSlot(NetMsg* msg, int32_t slot) { MSG_WriteBits(msg, SlotField(slot), PARTY_MIGRATION_SLOT_BITS); }
void WriteXuid(NetMsg* msg, uint64_t xuid) { MSG_WriteInt64(msg, int64_t(xuid)); }
uint32_t ReadRound(NetMsg* msg) { return MSG_ReadBits(msg, PARTY_MIGRATION_ROUND_BITS); }
int32_t ReadSlot(NetMsg* msg) { return SlotFrom(MSG_ReadBits(msg, PARTY_MIGRATION_SLOT_BITS)); }
uint64_t ReadXuid(NetMsg* msg) { return uint64_t(MSG_ReadInt64(msg)); }

}  // namespace

// Instance 0 in round 2 gives the head "0findbest 2", and instance 1 gives "1nominee". Only
// findbest carries its round in the text; the other kinds send it as bits or, for some session
// information, not at all.
void PartyMigration_WriteMessage(NetMsg* msg, int instance, PartyMigrationKind kind, const PartyMigrationMessage& m) {
  char head[PARTY_MIGRATION_TEXT_MAX];
  if (kind == PARTYMIGRATE_FINDBEST) {
    std::snprintf(head, sizeof(head), "%ifindbest %u", instance, m.round & kRoundMask);
  } else {
    std::snprintf(head, sizeof(head), "%i%s", instance, kNames[kind]);
  }
  MSG_WriteString(msg, head);
  switch (kind) {
    case PARTYMIGRATE_FINDBEST:
      MSG_WriteBits(msg, m.telemetry ? 1 : 0, 1);
      // The id follows only when the telemetry bit is set, and the reader uses that same bit to
      // decide whether to take it.
      if (m.telemetry) MSG_WriteInt64(msg, int64_t(m.migrationId));
      break;
    case PARTYMIGRATE_NOMINEE:
      WriteRound(msg, m.round);
      WriteSlot(msg, m.slot);
      WriteXuid(msg, m.xuid);
      // The struct is copied as raw bytes, so both machines need the same layout; a changed field
      // changes the message format.
      MSG_WriteData(msg, &m.info, sizeof(m.info));
      break;
    case PARTYMIGRATE_MIGRATETO:
      WriteRound(msg, m.round);
      // The coordinator comes before the new host here, but after the slot in makehosttest. Both
      // fields are equally wide, so swapping them on one side would pass the length check and
      // silently exchange the roles.
      WriteSlot(msg, m.coordinatorSlot);
      WriteSlot(msg, m.slot);
      MSG_WriteBits(msg, m.flags & 3, 2);
      MSG_WriteBits(msg, m.source & 1, 1);
      WriteXuid(msg, m.xuid);
      break;
    case PARTYMIGRATE_SESSINFO:
      WriteSlot(msg, m.slot);
      WriteXuid(msg, m.xuid);
      MSG_WriteData(msg, &m.sessionInfo, sizeof(m.sessionInfo));
      MSG_WriteByte(msg, m.notMigrating ? 1 : 0);
      // A sender that is not migrating has no round or coordinator to report, so the message ends
      // after the byte.
      if (!m.notMigrating) {
        WriteRound(msg, m.round);
        WriteSlot(msg, m.coordinatorSlot);
      }
      break;
    case PARTYMIGRATE_MAKEHOST:
    case PARTYMIGRATE_MAKEHOSTERROR:
      WriteRound(msg, m.round);
      WriteSlot(msg, m.slot);
      WriteXuid(msg, m.xuid);
      break;
    case PARTYMIGRATE_MAKEHOSTTEST:
      WriteRound(msg, m.round);
      WriteSlot(msg, m.slot);
      WriteSlot(msg, m.coordinatorSlot);
      WriteXuid(msg, m.xuid);
      break;
  }
}

// Expects the head to be consumed already. Fields are gathered in a zeroed local copy, so out
// stays untouched on failure and fields the kind does not carry come back as 0. That includes the
// round of findbest, which the caller has to take from the head.
bool PartyMigration_ReadMessage(NetMsg* msg, PartyMigrationKind kind, PartyMigrationMessage* out) {
  PartyMigrationMessage m{};
  switch (kind) {
    case PARTYMIGRATE_FINDBEST:
      m.telemetry = uint8_t(MSG_ReadBits(msg, 1));
      if (m.telemetry) m.migrationId = uint64_t(MSG_ReadInt64(msg));
      break;
    case PARTYMIGRATE_NOMINEE:
      m.round = ReadRound(msg);
      m.slot = ReadSlot(msg);
      m.xuid = ReadXuid(msg);
      MSG_ReadData(msg, &m.info, sizeof(m.info));
      break;
    case PARTYMIGRATE_MIGRATETO:
      m.round = ReadRound(msg);
      m.coordinatorSlot = ReadSlot(msg);
      m.slot = ReadSlot(msg);
      m.flags = MSG_ReadBits(msg, 2);
      m.source = MSG_ReadBits(msg, 1);
      m.xuid = ReadXuid(msg);
      break;
    case PARTYMIGRATE_SESSINFO:
      m.slot = ReadSlot(msg);
      m.xuid = ReadXuid(msg);
      MSG_ReadData(msg, &m.sessionInfo, sizeof(m.sessionInfo));
      m.notMigrating = uint8_t(MSG_ReadByte(msg));
      // The byte decides whether more fields follow, so a value other than 0 or 1 is refused
      // before it is used.
      if (m.notMigrating > 1) return false;
      if (!m.notMigrating) {
        m.round = ReadRound(msg);
        m.coordinatorSlot = ReadSlot(msg);
      }
      break;
    case PARTYMIGRATE_MAKEHOST:
    case PARTYMIGRATE_MAKEHOSTERROR:
      m.round = ReadRound(msg);
      m.slot = ReadSlot(msg);
      m.xuid = ReadXuid(msg);
      break;
    case PARTYMIGRATE_MAKEHOSTTEST:
      m.round = ReadRound(msg);
      m.slot = ReadSlot(msg);
      m.coordinatorSlot = ReadSlot(msg);
      m.xuid = ReadXuid(msg);
      break;
    default:
      return false;
  }
  // Whatever is short or left over makes the whole message untrustworthy.
  if (msg->overflowed || msg->readcount != msg->cursize + msg->splitSize) return false;
  *out = m;
  return true;
}
