#pragma once
// User commands and the client packet: the input buttons that bindings press, the view angles,
// the stance and aim toggles, the ring of 128 stored commands, the outgoing-packet records and
// the packet writer.

#include <cstdint>

#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"

constexpr int CL_INPUT_BUTTON_COUNT = 38;
constexpr int CL_CMD_BACKUP = 128;
constexpr int CL_CMD_MASK = CL_CMD_BACKUP - 1;
constexpr int CL_PACKET_MAX_CMDS = 32;
constexpr int CL_PACKET_SIZE = 2048;
constexpr int CL_PACKET_RAW_BYTES = 9;  // server id, message and command acknowledgements
constexpr int CL_PACKET_RELIABLE_BUDGET = 1024;
constexpr int CL_STANCE_HOLD_MSEC = 300;
constexpr int CL_DOUBLE_TAP_MSEC = 250;
constexpr uint16_t CL_NO_AIM_TARGET = 2047;

constexpr uint32_t CL_DVAR_PACKETS_PER_SECOND = 0xAF2D07A4;
constexpr uint32_t CL_DVAR_PACKET_REPEAT = 0xE8241C5A;
constexpr uint32_t CL_DVAR_SENSITIVITY = 0xBC3E3CAE;
constexpr uint32_t CL_DVAR_MOUSE_ACCEL = 0x064A1942;
constexpr uint32_t CL_DVAR_MOUSE_FILTER = 0x9B8E6AB9;
constexpr uint32_t CL_DVAR_FREE_LOOK = 0xD722A9F0;
constexpr uint32_t CL_DVAR_MOUSE_PITCH = 0x226A6F8F;
constexpr uint32_t CL_DVAR_MOUSE_YAW = 0x2BEBA78E;
constexpr uint32_t CL_DVAR_MOUSE_FORWARD = 0xCAFB8AA2;
constexpr uint32_t CL_DVAR_MOUSE_SIDE = 0x4E6A8832;
constexpr uint32_t CL_DVAR_YAW_SPEED = 0xED8ABFD3;
constexpr uint32_t CL_DVAR_PITCH_SPEED = 0x60C080AA;
constexpr uint32_t CL_DVAR_TURN_FACTOR = 0x36848F92;
constexpr uint32_t CL_DVAR_MENU_KEEPS_INPUT = 0xFFAB0A96;
constexpr uint32_t CL_DVAR_INPUT_HELD_OFF = 0xBE8267BD;

// Button indices.
enum ClientButton {
  CLB_LEFT = 0,
  CLB_RIGHT = 1,
  CLB_FORWARD = 2,
  CLB_BACK = 3,
  CLB_LOOKUP = 4,
  CLB_LOOKDOWN = 5,
  CLB_MOVELEFT = 6,
  CLB_MOVERIGHT = 7,
  CLB_STRAFE = 8,
  CLB_SPEED = 9,
  CLB_STAND = 10,
  CLB_MOVEDOWN = 11,
  CLB_GOSTAND = 12,
  CLB_MLOOK = 13,
  CLB_ATTACK = 17,
  CLB_HOLDBREATH = 18,
  CLB_CHANGEZOOM = 19,
  CLB_FRAG = 20,
  CLB_SMOKE = 21,
  CLB_MELEE = 22,
  CLB_ACTIVATE = 23,
  CLB_RELOAD = 24,
  CLB_USERELOAD = 25,
  CLB_LEANLEFT = 26,
  CLB_LEANRIGHT = 27,
  CLB_PRONE = 28,
  CLB_THROW = 30,
  CLB_SPRINT = 31,
  CLB_TALK = 34,
  CLB_ATTACK_AKIMBO = 35,
  CLB_ADS_AKIMBO = 36,
  CLB_WEAPNEXT = 37,
};

struct InputButton {
  uint32_t downKeys[2];  // 0: a free slot
  uint32_t downTime;     // 0: unknown
  uint32_t heldMsec;
  uint8_t active;
  uint8_t wasPressed;
};

// The client game's location selector, written by the client game while it shows one.
struct ClientLocationSelector {
  int kind;  // 0: none; the high bit also selects a direction
  float speed;
  float mapWidth;
  float mapHeight;
  float cursor[2];
  float point[2];
  float direction;
};

struct ClientInput {
  InputButton buttons[CL_INPUT_BUTTON_COUNT];
  float viewAngles[3];
  float mousePitchDelta;
  float mouseYawDelta;
  int32_t stance;
  uint8_t stanceKeyHeld;
  int32_t stanceKeyTime;
  int32_t stanceAtPress;
  uint8_t adsToggle;
  WeaponValue cgWeapon;
  WeaponValue cgOffhand;
  uint8_t cgWeaponSelectFlag;
  uint32_t cgExtraButtons;
  float cgAngleOffset[3];
  float cgSensitivity;
  float cgPitchSpeedCap;
  float cgYawSpeedCap;
  int32_t mouse[2][2];  // [slot][x, y]
  int32_t mouseSlot;
  ClientLocationSelector selector;
  uint32_t frameTime;  // the frame time the buttons are measured against
  UserCmd cmds[CL_CMD_BACKUP];
  int32_t cmdNumber;
  // The double taps: per direction (forward, back, left, right) whether it was on in the last
  // command, and the system time it last turned on (0: never).
  uint8_t tapDirectionOn[4];
  uint32_t tapTime[4];
};

extern ClientInput g_clInput[];

// Buttons.
// A movement value kept to -127..127.
int CL_ClampMove(int v);
void CL_ButtonPress(InputButton* button, uint32_t key, uint32_t time);
void CL_ButtonRelease(InputButton* button, uint32_t key, uint32_t time);
void CL_ButtonTap(InputButton* button, uint32_t key);
float CL_ButtonFraction(int localClient, InputButton* button);
bool CL_IsStanceKeyHeld(int localClient);
void CL_SetStanceIfFree(int localClient, int stance);
bool CL_ButtonActiveOrPressed(int localClient, int index);
void CL_TakeButtonBit(int localClient, uint32_t* bits, int index, uint32_t bit);
// Clamps one of the client's view angles (0 pitch, 1 yaw, 2 roll).
void CL_ClampViewAngle(int localClient, int index, float minimum, float maximum);
void CL_ClearInputButtons(int localClient);
// Empties the command ring and starts its count again.
void CL_ClearUserCmds(int localClient);
// The "+stance" and "-stance" bindings: a press crouches at once, a hold past 300 ms goes prone.
void CL_StanceKeyDown(int localClient, uint32_t time);
void CL_StanceKeyUp(int localClient);

// Commands.
struct AimAssistInput;
struct AimAssistOutput;
// The client game's aim step of a command: `aim` holds the step's own inputs (the gamepad's
// axes and caps); the view angles, buttons and aim target are filled in here, and the step's
// angles and target are kept.
void CL_RunAimStep(int localClient, float frameScale, UserCmd* cmd, AimAssistInput* aim,
                   void (*step)(const AimAssistInput*, AimAssistOutput*));
uint16_t CL_AngleToShort(float degrees);
uint8_t CL_LocationSelectByte(float fraction);
void CL_AddMouseMovement(int localClient, UserCmd* cmd, float frameScale);
void CL_StampUserCmd(int localClient, UserCmd* cmd);
void CL_BuildUserCmd(UserCmd* cmd, int localClient);
void CL_StoreNewUserCmd(int localClient);

// Packets.
bool CL_IsPacketDue();
void CL_WritePacket(int localClient);
void CL_SendPacketIfDue(int localClient);
