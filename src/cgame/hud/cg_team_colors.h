#pragma once
// Colours of other players by the side the viewer sees them on (my team, my party, the enemy,
// spectators) or by their absolute team, and the name backgrounds chosen by side.

struct ClientState;
struct Material;

constexpr int CG_TEAM_FREE = 0;
constexpr int CG_TEAM_AXIS = 1;
constexpr int CG_TEAM_ALLIES = 2;
constexpr int CG_TEAM_SPECTATOR = 3;
constexpr int CG_CS_NAME_BACKGROUNDS = 4287;  // + a background index
constexpr int CG_COLOR_NAME_SIZE = 32;

// The colour settings, registered with the client game's settings.
void CG_RegisterTeamColorDvars();

// The caster view of a local client: team 2 always shows as the viewer's own.
bool CG_IsCasterView(int localClientNum);
void CG_SetCasterView(int localClientNum, bool on);

bool CG_IsOwnAgent(int localClientNum, int entityNum);
void CG_GetSideColor(int localClientNum, int clientNum, const char* spectatorPrefix, const char* sidePrefix,
                     float* color);
// Team 0..3; any other number leaves color as it was.
void CG_GetTeamColor(int team, const char* prefix, float* color);

// The name-background indices of a client (0 the built-in green and red backgrounds).
void CG_SetNameBackgroundIndices(int clientNum, int friendlyIndex, int enemyIndex);
void CG_UpdateNameBackgrounds(int localClientNum, int clientNum);
const Material* CG_GetNameBackground(int localClientNum, int clientNum);

// A client's team as the snapshot gives it (spectator when it holds none).
int CG_GetClientTeam(int localClientNum, int clientNum);
// The client's record in the snapshot, or null when it holds none.
const ClientState* CG_GetSnapshotClient(int localClientNum, int clientNum);
