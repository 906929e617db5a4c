#pragma once
// The client game's share of the player's input: the aim steps of a user command, the
// buttons it remaps, the action slots and weapon cycling that bound commands run, and the
// views in which keys mean something else.

#include <cstdint>

// What an aim step reads; the gamepad fields are 0 for the mouse step.
struct CgAimInput {
  int localClient;
  float frameScale;
  float frameSeconds;
  float pitch;
  float yaw;
  float pitchAxis;
  float yawAxis;
  float pitchSpeedCap;
  float yawSpeedCap;
  float forward;
  float side;
  uint32_t buttons;
  uint16_t aimTarget;
  uint8_t aimTargetPart;
};

struct CgAimResult {
  float pitch;
  float yaw;
  uint16_t aimTarget;
  uint8_t aimTargetPart;
};

// Not built yet: the aim assistance of the mouse and of the gamepad; the view stays as aimed.
void CG_MouseAimStep(const CgAimInput* in, CgAimResult* out);
void CG_GamepadAimStep(const CgAimInput* in, CgAimResult* out);
// Not built yet: whether the gamepad aim step runs.
bool CG_AcceptsGamepadAim(int localClient);
// Not built yet: an action slot (0..7) pressed or released.
void CG_ActionSlotDown(int localClient, int slot);
void CG_ActionSlotUp(int localClient, int slot);
// Not built yet: the alternate view's state (0: none) and the local player's marked record.
int CG_GetAlternateViewState(int localClient);
bool CG_IsLocalPlayerMarked(int localClient);
