#pragma once
// Match-wide state that game type scripts set and read: the map centre and end time, the
// doppler preset, per-team spectate-all flags, levels and marks, use triggers held by one
// player, entity marks for the bots, radar pings, script-moved corpses and playlist facts.

#include <cstdint>

constexpr int G_TEAM_STATE_COUNT = 4;  // "none", "axis", "allies", and the block's spare byte
constexpr int32_t G_TEAM_LEVEL_MIN = -3;
constexpr int32_t G_TEAM_LEVEL_MAX = 3;
constexpr int MOVER_TD_KIND = 7;  // the script mover's kind, 1..11, in its entity state
constexpr uint32_t G_ENTITY_MARK_A = 0x400000;
constexpr uint32_t G_ENTITY_MARK_B = 0x1000000;
constexpr float G_RADAR_PING_RADIUS = 700.0f;
constexpr int G_RADAR_PING_VALUE = 25;
constexpr int G_LOCAL_TIME_STRING_SIZE = 32;
constexpr int G_PLAYLIST_NAME_CHARS = 31;
constexpr uint32_t G_DVAR_PLAYLIST = 0xE2CFFDDD;

struct GameTeamStates {
  uint8_t spectateAll[G_TEAM_STATE_COUNT];  // saved with the game state
  int32_t level[G_TEAM_STATE_COUNT];
  uint8_t mark[G_TEAM_STATE_COUNT];
};

// Level start: every flag, level and mark cleared.
void G_ClearTeamStates();
const GameTeamStates* G_GetTeamStates();
bool G_TeamSpectatesAll(int team);
// The game-state archive's restore of the per-team spectate-all flags.
void G_RestoreTeamSpectateAll(const uint8_t* flags);

void GScr_SetDopplerPreset();
void GScr_IsAgentEntity();
void GScr_SetMapCenter();
void GScr_SetGameEndTime();
void GScr_SetTeamSpectateAll();
void GScr_GetTeamSpectateAll();
void GScr_SetTeamLevel();
void GScr_GetTeamLevel();
void GScr_MarkTeam();
void GScr_UnmarkTeam();
void GScr_IsTeamMarked();
void GScr_TeamLevelMin();
void GScr_TeamLevelMax();
void GScr_TeamLevel0();
void GScr_TeamLevel2();
void GScr_TeamLevel3();
void GScr_DisbandPartyAfterRound();
void GScr_PortableRadarPing();
void GScr_MatchZero();
void GScr_GetPlaylistVersion();
void GScr_GetPlaylistIndex();
void GScr_GetPlaylistName();
void GScr_GetLocalTimeString();
void GScr_MatchTwo();

void GScr_ClaimUseTrigger(uint32_t entref, uint32_t);
void GScr_ReleaseUseTrigger(uint32_t entref, uint32_t);
void GScr_ResetUseTriggerUser(uint32_t entref, uint32_t);
void GScr_SetScriptMoverKind(uint32_t entref, uint32_t);
void GScr_EnableEntityMarkA(uint32_t entref, uint32_t);
void GScr_DisableEntityMarkA(uint32_t entref, uint32_t);
void GScr_EnableEntityMarkB(uint32_t entref, uint32_t);
void GScr_DisableEntityMarkB(uint32_t entref, uint32_t);
void GScr_SetCorpseScriptMotion(uint32_t entref, uint32_t);
void GScr_GetCorpseAnim(uint32_t entref, uint32_t);
void GScr_PlayerConstant255(uint32_t entref, uint32_t);
