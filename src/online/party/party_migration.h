#pragma once
// Host migration's election: who may host, how a candidate scores, and which candidate the
// coordinator picks.

#include <cstdint>

#include "online/party/party_data.h"

constexpr int PARTY_MIGRATION_NO_SLOT = 255;
constexpr uint32_t PARTY_MIGRATION_NAT_CANNOT_HOST = 3;
constexpr uint32_t PARTY_MIGRATION_MAX_UPLOAD = 2000000;
constexpr int PARTY_MIGRATION_NO_PING = 999;
constexpr int PARTY_MIGRATION_BIG_MEMORY_MB = 5120;
constexpr int PARTY_MIGRATION_SMALL_MEMORY_PENALTY = 5000;

// The platform's values that a host score is made of.
struct PartyHostScoreInputs {
  int32_t averagePing;
  float uploadReliability;  // 0..1
  float quitRate;           // 0..1
  float cpuSpeed;
  int32_t memoryMB;
  bool onWireless;
};

void PartyMigration_RegisterSettings();
void PartyMigration_ResetSettings();

float PartyMigration_ScoreFrom(const PartyHostScoreInputs& in, bool hosting);
float PartyMigration_ComputeHostScore(PartyData* party, const PartyLocalClientRef* ref, int ownSlot);
int PartyMigration_AveragePing(const PartyData* party);
uint32_t PartyMigration_GetReachMask(const PartyData* party, int slot);

// 1 better, 0 equal, -1 worse than the best so far (none: better).
int PartyMigration_CompareCandidates(const HostCandidateInfo& candidate, const HostCandidateInfo* best,
                                     int32_t requiredBandwidth);
void PartyMigration_FilterCandidates(const PartyData* party, int* eligible, uint8_t* marks, int count);
void PartyMigration_FilterByPing(const PartyData* party, uint8_t* marks);
// The elected slot, PARTY_MIGRATION_NO_SLOT when nothing was marked.
int PartyMigration_PickBest(const PartyData* party, const uint8_t* marks);
