#pragma once
// The matchmaking attribute word: the 5-byte block a host sends with each quality-of-service
// reply (free slots, migration, mode, skill, the two closing flags, a ping byte), kept in step
// with its sources, and the searching side's reading of a received block.

#include <cstdint>

struct NetMsg;
struct SessionData;

// The published block: the word (least significant byte first), then the ping byte.
constexpr uint32_t MATCH_ATTRIBUTES_BLOCK_SIZE = 5;
// The word's fields.
constexpr uint32_t MATCH_ATTR_SLOTS_MASK = 0x1F;
constexpr uint32_t MATCH_ATTR_FLAG_B = 1u << 5;
constexpr uint32_t MATCH_ATTR_FLAG_A = 1u << 6;
constexpr uint32_t MATCH_ATTR_MIGRATING = 1u << 7;
constexpr int MATCH_ATTR_MODE_SHIFT = 8;
constexpr uint32_t MATCH_ATTR_MODE_MASK = 0x3u << MATCH_ATTR_MODE_SHIFT;
constexpr int MATCH_ATTR_SKILL_SHIFT = 10;
constexpr uint32_t MATCH_ATTR_SKILL_MASK = 0xFFFFu << MATCH_ATTR_SKILL_SHIFT;
// Bits 26-31 belong to nobody here and are kept as they are.
constexpr uint32_t MATCH_ATTR_KEPT_MASK = 0xFC000000u;
// The word and ping byte a new advertisement starts with: 18 slots, mode 2, skill 0.
constexpr uint32_t MATCH_ATTR_START_WORD = 0x212;
constexpr uint8_t MATCH_ATTR_START_PING = 40;

// The sources of the word that live above this layer (the server's migration, matchmaking's
// mode, skill and lobby ping, and its acceptance rules), installed by the start-up; an unset
// source answers 0 or false, an unset acceptance rule lets every host through.
struct MatchAttributesHooks {
  bool (*isMigrating)();
  uint32_t (*mode)();
  int16_t (*skillValue)();
  uint8_t (*lobbyPing)();
  bool (*usesSkillRange)();
  bool (*isSkillInRange)(int16_t skill);
  bool (*isModeCompatible)(uint32_t mode);
};
void MatchAttributes_SetHooks(const MatchAttributesHooks& hooks);

// Publishing side. Start: active, flags cleared, the start word and ping byte published at once.
void MatchAttributes_Start(uint64_t keyId);
void MatchAttributes_Stop();
void MatchAttributes_Reset();
// Once a frame: the word brought up to its sources and republished when it (or, with nothing
// else changed, the ping byte) changed.
void MatchAttributes_Publish();
void MatchAttributes_SetFlagA(bool on);
void MatchAttributes_SetFlagB(bool on);
bool MatchAttributes_GetFlagA();
bool MatchAttributes_GetFlagB();
void MatchAttributes_ClearFlags();
// The block as it stands (word, then ping byte), and whether the advertisement is active.
void MatchAttributes_GetBlock(uint8_t out[MATCH_ATTRIBUTES_BLOCK_SIZE]);
bool MatchAttributes_IsActive();

// The party host after its membership changed: the available-slot count of the game's
// advertisement, marked changed when it differs.
void Live_SetAvailableSlots(int controller, uint32_t count);

// The session's quality-of-service advertisement with the attribute word.
void Session_StartQoSAdvertisement(SessionData* session);
void Session_StopQoSAdvertisement(SessionData* session);

// Searching side: whether a host's block lets a party of that size in (no block: yes), the
// skill distance to this machine and the host's ping byte (0 for no block).
bool MatchAttributes_AcceptHost(int partySize, const uint8_t* block, uint32_t size);
uint32_t MatchAttributes_GetSkillDistance(const uint8_t* block, uint32_t size);
uint8_t MatchAttributes_GetPingByte(const uint8_t* block, uint32_t size);

// Four optional values: each above 0 as a 1 bit and a long, else a single 0 bit.
void MSG_WriteOptionalLongs(NetMsg* msg, int32_t a, int32_t b, int32_t c, int32_t d);
