#pragma once
// While the local player spectates: the buttons of each new user command adjusted, and the
// spectator camera switched between first and third person by the view rule.

#include <cstdint>

constexpr uint32_t CG_DVAR_SPECTATOR_VIEW_RULE = 0x64B2BAC4;  // 0 free, 1 first person only, 2 third only
constexpr uint32_t CG_DVAR_THIRD_PERSON = 0x2C072E9B;
constexpr uint32_t CG_DVAR_FIELD_OF_VIEW = 0x8572B2C7;
constexpr float CG_SPECTATOR_THIRD_PERSON_FOV = 40.0f;
// The client game's own settings, registered by name: the rules shared with the server give
// these none.
constexpr char CG_DVAR_CASTER_ONLY_CAMERA[] = "cg_spectatorCasterOnlyCamera";
constexpr char CG_DVAR_SPECTATOR_FOV[] = "cg_spectatorFieldOfView";

// The client game's own settings of the spectator camera.
void CG_RegisterSpectatorDvars();
// Called by the client for every new user command.
void CG_AdjustSpectatorButtons(int localClient, uint32_t* buttons);
// Called by the client before it samples movement: false while an input focus is held; a
// spectator in the locked camera mode has its view angles reset and samples nothing.
bool CG_IsGameplayInputAllowed(int localClient);
void CG_SetSpectatorThirdPerson(int localClient, int wanted);
// Not built yet: forgets the follow request the client game has pending, if any.
void CG_ClearFollowRequest(int localClient);
// The menus' switch between the first- and third-person spectator view, under the same rule.
void CG_SetThirdPerson(int localClient, bool on);
// The client's view angles back to (0, 0, 0).
void CG_ResetViewAngles(int localClient);
int CG_GetSpectatorThirdPerson(int localClient);
// The view code's detached camera, which the pitch clamp and the first-person switch follow.
void CG_SetDetachedView(int localClient, bool detached);
