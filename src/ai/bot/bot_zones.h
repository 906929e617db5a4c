#pragma once
// The zone map: per zone and per team index five counters of who is where (friends, enemies,
// known enemies, estimated enemies and bots routed through), rebuilt every server step for team
// games and read by the bot script functions and the bots' slow work. Zones come from the
// level's path nodes (the last nodes, one per zone). Server thread only.

#include <cstdint>

struct BotBrain;

constexpr int BOT_ZONE_MAX = 255;
constexpr uint32_t BOT_ZONE_NONE = 255;
constexpr int BOT_ZONE_COUNTERS = 5;

enum BotZoneCounter : uint32_t {
  BOT_ZONE_FRIENDS,
  BOT_ZONE_ENEMIES,
  BOT_ZONE_KNOWN_ENEMIES,
  BOT_ZONE_ESTIMATED_ENEMIES,
  BOT_ZONE_TRAFFIC,
};

enum BotZoneComparison : uint32_t { BOT_ZONE_GREATER, BOT_ZONE_LESS };

// A memory counts in a zone where the remembered one's team stands for this long, else longer.
constexpr int32_t BOT_ZONE_SEEN_WITH_TEAM_MS = 2000;
constexpr int32_t BOT_ZONE_SEEN_MS = 10000;

struct BotZone {
  uint16_t owner;  // team number, 0 none
  float coveredShare;
  uint8_t counters[2][BOT_ZONE_COUNTERS];  // team index (team 1 -> 0, 2 -> 1), counter
};

struct BotZoneCriterion {
  uint32_t counter;     // BotZoneCounter
  uint32_t comparison;  // BotZoneComparison; any other value passes
  int32_t value;
};

void SV_BotInitZones();
void SV_BotUpdateZones();
uint32_t SV_BotZoneCount();
const BotZone* SV_BotGetZone(uint32_t zone);
bool SV_BotZoneMatches(uint32_t zone, uint32_t teamIndex, const BotZoneCriterion* criteria, int count);
uint8_t SV_BotGetZoneValue(uint32_t zone, uint32_t teamIndex, uint32_t counter);
// BOT_ZONE_NONE when no zone visited within the hop budget (negative: none) matches.
uint32_t SV_BotFindZone(uint32_t startZone, uint32_t teamIndex, int32_t maxHops, const BotZoneCriterion* criteria,
                        int count);
// Counter 4 of the bot's team in every zone of its route's points but the first (the goal
// end), by delta, never below 0.
void SV_BotAddPathDanger(BotBrain* brain, int delta);
void SV_BotSetZoneOwner(uint32_t zone, uint16_t owner);
uint16_t SV_BotGetZoneOwner(uint32_t zone);
