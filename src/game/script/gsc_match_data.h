#pragma once
// The match data of the running match and the client match data: DDL records chosen by name,
// filled by path and by the life, death and position builtins.

#include <cstdint>

constexpr int MATCH_DATA_DEF_NAME_SIZE = 64;
constexpr int MATCH_DATA_SIZE = 0x3fc00;
constexpr int CLIENT_MATCH_DATA_SIZE = 1744;
constexpr int MATCH_DATA_MAX_LIVES = 285;

// Both records empty (level start).
void GScr_ResetMatchDataRecords();
const uint8_t* GScr_GetMatchDataBuffer();
// A record as the game-state archive carries it: its definition name and its bytes.
struct MatchDataRecordView {
  char* defName;  // MATCH_DATA_DEF_NAME_SIZE characters
  uint8_t* data;
  int size;
};
MatchDataRecordView GScr_MatchDataRecord();
MatchDataRecordView GScr_ClientMatchDataRecord();
// The match id of a host id plus clock value: CRC-32 of its 16 hex digits and the zero byte.
uint32_t GScr_MatchIdFromValue(uint64_t value);
// Stance x 32 + movement, from the movement flags.
int GScr_GetStanceCode(uint32_t moveFlags);

void GScr_SetMatchDataDef();
void GScr_SetClientMatchDataDef();
void GScr_ResetMatchData();
void GScr_InitMatchDataID();
void GScr_GetMatchData();
void GScr_SetMatchData();
void GScr_GetClientMatchData();
void GScr_SetClientMatchData();
void GScr_SendMatchData();
void GScr_SendClientMatchData();
void GScr_GetMatchRulesData();
void GScr_IsUsingMatchRulesData();
void GScr_LogPlayerPosition();
void GScr_GetPlayerStanceCode();
void GScr_SetMatchDataPlayerInfo();
void GScr_LogMatchDataLife(uint32_t entref, uint32_t methodIndex);
void GScr_LogMatchDataDeath(uint32_t entref, uint32_t methodIndex);
