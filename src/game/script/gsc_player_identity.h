#pragma once
// The second player table's spectating, chat, identity and client-value methods, the match
// member table that scripts fill for the match record, and the party group snapshot.

#include <cstdint>

constexpr int GSC_MATCH_MEMBERS = 30;
constexpr uint32_t GSC_DVAR_CLIENT_TIME_WINDOW = 0xC69214D7;
constexpr uint32_t GSC_DVAR_THIRD_PERSON = 0x2C072E9B;
constexpr const char* GSC_STATS_TABLE = "mp/statstable.csv";
constexpr const char* GSC_DVAR_MATCH_RECORD_NAME = "g_recordMatchMembers";

struct GameMatchMember {
  uint64_t memberId;
  uint8_t flag;
};

// A weapon name as the statistics table lists it: "_mp", "_sp" or "_so" dropped from its end.
void G_WeaponStatsBaseName(char* name);
// The match member table: zeroed when a level starts, read when the match record is written.
void G_ClearMatchMembers();
const GameMatchMember* G_GetMatchMembers();
// The table as a migrated level brings it back.
void G_RestoreMatchMembers(const GameMatchMember* members);
// The match record setting (off by default).
void G_RegisterMatchRecordDvar();
// Drops the party group snapshot (a new level keeps no lobby table of the last one).
void G_ResetPartyGroupSnapshot();

void GScr_AllowSpectateTeam(uint32_t entref, uint32_t);
void GScr_CanSpectateTeam(uint32_t entref, uint32_t);
void GScr_CanSpectateClient(uint32_t entref, uint32_t);
void GScr_SetSpectatorView(uint32_t entref, uint32_t);
void GScr_GetSpectatingPlayer(uint32_t entref, uint32_t);
void GScr_SetSpectatorFixedView(uint32_t entref, uint32_t);
void GScr_SetSpectatorCamera(uint32_t entref, uint32_t);
void GScr_GetSpectatorFollowFlag(uint32_t entref, uint32_t);
void GScr_SetSpectatorFollowFlag(uint32_t entref, uint32_t);
void GScr_SayAll(uint32_t entref, uint32_t);
void GScr_SayTeam(uint32_t entref, uint32_t);
void GScr_AnnounceWeaponStat(uint32_t entref, uint32_t);
void GScr_GetGuid(uint32_t entref, uint32_t);
void GScr_GetXuid(uint32_t entref, uint32_t);
void GScr_IsHostMember(uint32_t entref, uint32_t);
void GScr_GetPartyMemberByte(uint32_t entref, uint32_t);
void GScr_RecordMatchMember(uint32_t entref, uint32_t);
void GScr_GetPartyGroupMembers(uint32_t entref, uint32_t);
void GScr_GetUserIdAHigh(uint32_t entref, uint32_t);
void GScr_GetUserIdALow(uint32_t entref, uint32_t);
void GScr_GetUserIdBHigh(uint32_t entref, uint32_t);
void GScr_GetUserIdBLow(uint32_t entref, uint32_t);
void GScr_SetRank(uint32_t entref, uint32_t);
void GScr_SetClientIntValue(uint32_t entref, uint32_t);
void GScr_SetClientByteFlagB(uint32_t entref, uint32_t);
void GScr_IsClientFlagMask3(uint32_t entref, uint32_t);
void GScr_IsWithinClientTimeWindow(uint32_t entref, uint32_t);
void GScr_GetThirdPersonOffsetFraction(uint32_t entref, uint32_t);
