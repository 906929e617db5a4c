/*
 * Keeps the five-byte block that a host attaches to its quality-of-service replies, and reads the
 * blocks received from other hosts. Session_StartQoSAdvertisement publishes the session key and
 * then activates the block. From there MatchAttributes_Publish rebuilds the word from the hooks,
 * the open slots and the two flags, and hands it to the prober only after a change. All of this
 * shares one static state, whose block outlives a stop, so the bits that belong to no field carry
 * over into the next advertisement.
 */
#include "online/platform/live_match_attributes.h"

#include <cstring>

#include "net/msg.h"
#include "online/platform/live_session.h"
#include "online/platform/online_net.h"

namespace {

// The flags are held apart from the block: setting one changes nothing that hosts send until the
// next MatchAttributes_Publish folds it into the word.
struct MatchAttributesGlobals {
  uint8_t block[MATCH_ATTRIBUTES_BLOCK_SIZE];  // the word, least significant byte first, then the ping byte
  bool active;
  bool flagA, flagB;
  MatchAttributesHooks hooks;
};
MatchAttributesGlobals s_attr;

// Assembled byte by byte, so the result does not depend on the machine's byte order: 12 02 00 00
// reads as 0x212.
uint32_t ReadWord(const uint8_t* block) {
  return static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
         static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
}

void WriteWord(uint32_t word) {
  for (int i = 0; i < 4; i++) s_attr.block[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Puts value into the word's field; true when the field changed.
bool SetField(uint32_t* word, uint32_t mask, uint32_t value) {
  // Bits of value outside the mask are dropped, so an oversized value cannot spill into a
  // neighbouring field. The value must already be shifted into place.
  const uint32_t next = (*word & ~mask) | (value & mask);
  const bool changed = next != *word;
  *word = next;
  return changed;
}

// The cast to 16 bits brings the sign back: a field of 0xFFFF is a skill of -1, not 65535.
int16_t SkillOf(uint32_t word) { return static_cast<int16_t>((word & MATCH_ATTR_SKILL_MASK) >> MATCH_ATTR_SKILL_SHIFT); }

int16_t OwnSkill() { return s_attr.hooks.skillValue ? s_attr.hooks.skillValue() : 0; }

void SendBlock() {
  qvQoSProber* prober = Online_GetQoSProber();
  if (s_attr.active && prober) prober->setReplyData(s_attr.block, MATCH_ATTRIBUTES_BLOCK_SIZE);
}

// Runs from the last byte down, so keyId[0] ends up as the lowest byte of the number.
uint64_t KeyIdOf(const SessionData* session) {
  uint64_t id = 0;
  for (int i = SESSION_KEY_ID_SIZE - 1; i >= 0; i--) id = id << 8 | session->keyId[i];
  return id;
}

}  // namespace

void MatchAttributes_SetHooks(const MatchAttributesHooks& hooks) { s_attr.hooks = hooks; }

void MatchAttributes_Start(uint64_t) {
  s_attr.active = true;
  s_attr.flagA = s_attr.flagB = false;
  // Everything but bits 26-31 is replaced, so a migration or closing flag left from an earlier
  // advertisement does not survive.
  WriteWord((ReadWord(s_attr.block) & MATCH_ATTR_KEPT_MASK) | MATCH_ATTR_START_WORD);
  s_attr.block[4] = MATCH_ATTR_START_PING;
  SendBlock();
}

// Leaves the block and the prober alone; withdrawing the published key is the job of
// Session_StopQoSAdvertisement.
void MatchAttributes_Stop() {
  s_attr.active = false;
  s_attr.flagA = s_attr.flagB = false;
}

void MatchAttributes_Reset() { MatchAttributes_Stop(); }

void MatchAttributes_Publish() {
  if (!s_attr.active) return;
  const MatchAttributesHooks& h = s_attr.hooks;
  uint32_t word = ReadWord(s_attr.block);
  bool changed = false;
  changed |= SetField(&word, MATCH_ATTR_SLOTS_MASK, Session_GetMatchMakingInfo()->openSlots);
  changed |= SetField(&word, MATCH_ATTR_MIGRATING, h.isMigrating && h.isMigrating() ? MATCH_ATTR_MIGRATING : 0);
  changed |= SetField(&word, MATCH_ATTR_MODE_MASK, (h.mode ? h.mode() : 0) << MATCH_ATTR_MODE_SHIFT);
  // A skill of -1 becomes 0xFFFF and then 0x03FFFC00 in place, which stays clear of bits 26-31.
  changed |= SetField(&word, MATCH_ATTR_SKILL_MASK,
                      static_cast<uint32_t>(static_cast<uint16_t>(OwnSkill())) << MATCH_ATTR_SKILL_SHIFT);
  changed |= SetField(&word, MATCH_ATTR_FLAG_A, s_attr.flagA ? MATCH_ATTR_FLAG_A : 0);
  const bool flagBChanged = SetField(&word, MATCH_ATTR_FLAG_B, s_attr.flagB ? MATCH_ATTR_FLAG_B : 0);
  WriteWord(word);
  // A change of the word keeps this frame's ping byte; only a quiet word lets the ping alone
  // decide whether to publish.
  if (!flagBChanged && !changed) {
    const uint8_t ping = h.lobbyPing ? h.lobbyPing() : 0;
    if (ping == s_attr.block[4]) return;
    s_attr.block[4] = ping;
  }
  SendBlock();
}

void MatchAttributes_SetFlagA(bool on) { s_attr.flagA = on; }
void MatchAttributes_SetFlagB(bool on) { s_attr.flagB = on; }
bool MatchAttributes_GetFlagA() { return s_attr.flagA; }
bool MatchAttributes_GetFlagB() { return s_attr.flagB; }
void MatchAttributes_ClearFlags() { s_attr.flagA = s_attr.flagB = false; }

void MatchAttributes_GetBlock(uint8_t out[MATCH_ATTRIBUTES_BLOCK_SIZE]) {
  memcpy(out, s_attr.block, MATCH_ATTRIBUTES_BLOCK_SIZE);
}
bool MatchAttributes_IsActive() { return s_attr.active; }

void Live_SetAvailableSlots(int, uint32_t count) {
  MatchMakingInfo* info = Session_GetMatchMakingInfo();
  // An equal count leaves dirty as it was, so only a real change marks the advertisement.
  if (info->openSlots == count) return;
  info->openSlots = count;
  info->dirty = true;
}

void Session_StartQoSAdvertisement(SessionData* session) {
  qvQoSProber* prober = Online_GetQoSProber();
  if (!session || !prober) return;
  const uint64_t keyId = KeyIdOf(session);
  qvSessionKeyId published;
  std::memcpy(published.bytes, session->keyId, sizeof(published.bytes));
  // A refused publish leaves the session unmarked and the block inactive, so
  // MatchAttributes_Publish keeps doing nothing.
  if (!prober->publish(published, nullptr, 0)) return;
  session->qosAdvertised = 1;
  MatchAttributes_Start(keyId);
}

void Session_StopQoSAdvertisement(SessionData* session) {
  if (qvQoSProber* prober = Online_GetQoSProber()) {
    prober->unpublish();
    MatchAttributes_Stop();
  }
  if (session) session->qosAdvertised = 0;
}

// A block shorter than the word counts as none; the ping byte needs the whole block.
bool MatchAttributes_AcceptHost(int partySize, const uint8_t* block, uint32_t size) {
  if (!block || size < 4) return true;
  const uint32_t word = ReadWord(block);
  const MatchAttributesHooks& h = s_attr.hooks;
  // With the start word 0x212 a party of 18 still fits and one of 19 is refused.
  if (partySize > static_cast<int>(word & MATCH_ATTR_SLOTS_MASK) || (word & MATCH_ATTR_MIGRATING)) return false;
  // The two rules exclude each other: while the skill range is in use, the host's mode is not
  // looked at.
  if (h.usesSkillRange && h.usesSkillRange()) {
    if (h.isSkillInRange && !h.isSkillInRange(SkillOf(word))) return false;
  } else if (h.isModeCompatible && !h.isModeCompatible((word & MATCH_ATTR_MODE_MASK) >> MATCH_ATTR_MODE_SHIFT)) {
    return false;
  }
  return !(word & MATCH_ATTR_FLAG_A) && !(word & MATCH_ATTR_FLAG_B);
}

uint32_t MatchAttributes_GetSkillDistance(const uint8_t* block, uint32_t size) {
  if (!block || size < 4) return 0;
  // Widened to int before subtracting: 32767 against -32768 gives 65535, which 16 bits could not
  // hold as a signed value.
  const int distance = static_cast<int>(OwnSkill()) - static_cast<int>(SkillOf(ReadWord(block)));
  return static_cast<uint32_t>(distance < 0 ? -distance : distance);
}

uint8_t MatchAttributes_GetPingByte(const uint8_t* block, uint32_t size) {
  return block && size >= MATCH_ATTRIBUTES_BLOCK_SIZE ? block[4] : 0;
}

// Zero and negative values look the same on the wire. For 5, 0, -1, 7 the message gets 1, 5, 0, 0,
// 1, 7, so a reader must take the four in this order.
void MSG_WriteOptionalLongs(NetMsg* msg, int32_t a, int32_t b, int32_t c, int32_t d) {
  for (const int32_t value : {a, b, c, d}) {
    if (value > 0) {
      MSG_WriteBit1(msg);
      MSG_WriteLong(msg, value);
    } else {
      MSG_WriteBit0(msg);
    }
  }
}
