#pragma once
// The three small team files of a clan ("stats", "clanwars", "token"), decoded from their
// download buffers.

#include <cstdint>

constexpr uint32_t CLAN_STATS_FILE_SIZE = 96;
constexpr uint32_t CLAN_WARS_FILE_SIZE = 64;
constexpr uint32_t CLAN_TOKEN_FILE_SIZE = 16;
constexpr int CLAN_WARS_NODE_COUNT = 20;
constexpr uint32_t CLAN_NEW_EXPERIENCE_TO_NEXT = 750;

struct ClanStats {
  uint64_t highlights[3];  // member account ids
  uint64_t carried4;
  uint64_t rewardMask;     // bits 11 and 26 pick the tag style; set bits count the rewards
  uint64_t carried6[2];
  uint32_t carried8[3];
  uint32_t experience;     // 0: a new clan
  uint32_t experienceToNext;
  uint32_t statisticsValue;
  float killDeathRatio;
  float winPercent;
  uint8_t level;
  uint8_t progress;        // percent to the next level
};

struct ClanWarsState {
  uint64_t ids[2];
  uint32_t values[3];
  uint32_t clanPoints;
  uint32_t secondValue;
  uint8_t activeTarget;
  uint8_t warPosition;
  uint8_t heldNodeCount;
  uint8_t nodeBonus[CLAN_WARS_NODE_COUNT];  // nonzero: the clan holds that node's bonus
  uint8_t division;
  uint8_t takingPart;
};

struct ClanToken {
  uint64_t count;
  uint8_t flag;
};

// Each decodes a buffer of exactly its file's size, in the file's field order; decoding stops
// at the first field that fails, the record keeping what was decoded. True when every field was.
bool Clan_ParseStats(const uint8_t* bytes, uint32_t length, ClanStats* out);
bool Clan_ParseClanWars(const uint8_t* bytes, uint32_t length, ClanWarsState* out);
bool Clan_ParseToken(const uint8_t* bytes, uint32_t length, ClanToken* out);

// A clan with members and no experience shows level 1 and, without a figure of its own, 750 to
// the next level.
uint8_t Clan_StatsLevel(const ClanStats& stats, bool hasMembers);
uint32_t Clan_StatsExperienceToNext(const ClanStats& stats, bool hasMembers);
// The bonus of a node, 0 for a node outside 0..19.
uint8_t Clan_WarsNodeBonus(const ClanWarsState& state, int node);
