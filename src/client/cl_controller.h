#pragma once
// The one local client of this build and its controller: every per-client and per-controller
// query answers for local client 0, and the blocking check of a typed text against the online
// service's offensive-text filter.

// Results of the text check.
constexpr int CL_TEXT_PASSED = 0;
constexpr int CL_TEXT_OFFENSIVE = 1;
constexpr int CL_TEXT_UNCHECKED = 2;
constexpr int CL_TEXT_CHECK_PASSES = 200;
constexpr int CL_TEXT_CHECK_SLEEP_MSEC = 10;

// The controller the firing range is played with, stored by the lobby menus.
extern int CL_FiringRangeController;

int CL_GetLocalClientControllerIndex(int localClient);
// The gamer-profile setting of the local client's controller that makes the gamepad its input.
bool CL_IsGamepadEnabled(int localClient);
int CL_GetFirstActiveControllerIndex();
int CL_GetLocalClientForController(int controller);
bool CL_GetActiveLocalClient(int controller, int* localClient);
int CL_GetFirstLocalClientNum();
int CL_GetLocalClientCount();
bool CL_IsFirstLocalClient(int localClient);
bool CL_IsPrimaryLocalClient(int localClient);
bool CL_IsLocalClientNumberZero(int localClient);
int CL_LocalClientFromIndex(int index);
bool CL_AllLocalClientsInactive();
bool CL_AnyLocalClientActive();
bool CL_IsLocalClientDisconnected(int localClient);
bool CL_IsControllerActive(int controller);
bool CL_IsNotInGame();
const char* CL_GetControllerUsername(int controller);
int CL_ResolveControllerForGuest(int controller);
void CL_SetActiveController(int controller);
int CL_CheckTextOffensive(int controller, const char* text);
int CL_CheckTextOffensiveForController(int controller, const char* text);
bool CL_IsTextOffensive(int controller, const char* text);
