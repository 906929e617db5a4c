#pragma once
// The lobby host's party side of matchmaking: its members asked to probe the sessions the
// search found ("doqos") and told to stop ("stopqos"), their answers ("qosres"), skills sent on
// to them ("skill"), and the party's join into a chosen session.

#include <cstdint>

struct PartyData;
struct PartyLocalClientRef;
struct NetAdr;
struct NetMsg;
struct MatchmakingResultEntry;
struct MatchmakingSearchRecord;

constexpr int PARTY_QOS_MAX_TARGETS = 19;  // per "doqos" packet
constexpr int PARTY_DOQOS_ENTRY_SIZE = 2 + 61;
constexpr int PARTY_QOS_MESSAGE_SIZE = 1232;
constexpr uint8_t PARTY_QOS_NO_LATENCY = 255;
// A member's report ("qosres"): entries per packet, the packet's bound, how long after the
// probes start and after the last report the next may go.
constexpr int PARTY_QOS_MAX_REPORTED = 123;
constexpr int PARTY_QOS_REPORT_SIZE = 1262;
constexpr uint32_t PARTY_QOS_REPORT_DELAY_MS = 300;
constexpr uint32_t PARTY_QOS_REPORT_INTERVAL_MS = 100;

struct PartySkillEntry {
  uint64_t xuid;
  int16_t skill;
};

void PartyHost_SendQosRequest(PartyData* party, const MatchmakingResultEntry* targets, int count);
void PartyHost_StopQos(PartyData* party);
void PartyHost_HandleQosResults(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg);
void PartyHost_SendSkills(PartyData* party, const PartySkillEntry* entries, int count);
bool PartyHost_JoinSearchResult(PartyData* party, int controller, const MatchmakingSearchRecord* result);
