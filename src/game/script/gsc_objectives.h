#pragma once
// The level's 36 objective slots and the 17 objective builtins that fill them.

constexpr int OBJECTIVE_MAX_CLIENT_NUM = 18;
constexpr int OBJECTIVE_ICON_NAME_MAX = 64;  // icon names are shorter

void G_ResetObjectives();

void GScr_ObjectiveAdd();
void GScr_ObjectiveDelete();
void GScr_ObjectiveState();
void GScr_ObjectiveIcon();
void GScr_ObjectivePosition();
void GScr_ObjectiveCurrent();
void GScr_ObjectiveOnEntity();
void GScr_ObjectiveOnEntityFlagged();
void GScr_ObjectiveTeam();
void GScr_ObjectivePlayer();
void GScr_ObjectivePlayerTeam();
void GScr_ObjectivePlayerEnemyTeam();
void GScr_ObjectiveAllPlayers();
void GScr_ObjectiveHideFromAll();
void GScr_ObjectiveHideFromPlayer();
void GScr_ObjectiveShowToAll();
void GScr_ObjectiveShowToPlayer();
