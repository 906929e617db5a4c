#pragma once
// A player attached to another entity: the view arcs and blends that the link update reads,
// remote control of another entity, and a player seated as a vehicle's owner.

#include <cstdint>

struct GameEntity;

constexpr uint16_t G_LINKMODE_FULL = 0x1;
constexpr uint16_t G_LINKMODE_OFFSET = 0x2;
constexpr uint16_t G_LINKMODE_VIEW_LOCKED = 0x4;
constexpr uint16_t G_LINKMODE_BIT8 = 0x8;
constexpr uint16_t G_LINKMODE_FOLLOW_BIT10 = 0x10;
constexpr uint32_t G_CLIENT_LINK_FULL = 0x4;
constexpr uint32_t G_PMF_REMOTE_CONTROL = 0x80000;
constexpr uint32_t G_STATUS_REMOTE_VIEW = 0x2;

// Minimum (−top, −right) and maximum (bottom, left) of pitch and yaw, each a start, current and
// target pair, and the lerp between them (seconds).
struct PlayerViewClamp {
  float start[2][2];
  float current[2][2];
  float target[2][2];
  float accel;
  float decel;
  float duration;
  float startTime;
};

struct PlayerLinkView {
  uint8_t optionA;
  uint8_t followTag;      // B
  uint8_t optionC;
  uint8_t anglesToDelta;  // D
  uint8_t viewLock;       // E
  float fraction;
  PlayerViewClamp clamp;
  uint32_t linkWord;
  float savedViewAngles[3];
  uint16_t vehicleEntity;  // each 2047 none
  uint16_t viewLockEntity;
  uint16_t remoteControlEntity;
  uint16_t remoteViewEntity;
  uint8_t remoteViewTag;
};

// The start of a player's blend onto its parent.
struct PlayerLinkBlend {
  float startOrigin[3];
  float startVelocity[3];
  float startQuat[4];
  float accel;
  float decel;
  float startTime;
  float duration;
  uint8_t blending;
};

void G_ClearPlayerLinkViews();
PlayerLinkView* G_GetPlayerLinkView(const GameEntity* player);
PlayerLinkBlend* G_GetPlayerLinkBlend(const GameEntity* player);
// Unlink's share: fraction 0, the full-link bit of the client and link modes 0x1 and 0x10 off.
void G_ResetPlayerLinkView(GameEntity* player);

void GScr_PlayerLinkToArcs(uint32_t entref, uint32_t);
void GScr_PlayerLinkToArcsFollowTag(uint32_t entref, uint32_t);
void GScr_PlayerLinkToArcsLockView(uint32_t entref, uint32_t);
void GScr_PlayerLinkToFull(uint32_t entref, uint32_t);
void GScr_PlayerLinkToBlend(uint32_t entref, uint32_t);
void GScr_PlayerLinkToBlendArcs(uint32_t entref, uint32_t);
void GScr_PlayerLinkToVehicleRider(uint32_t entref, uint32_t);
void GScr_PlayerUnlinkFromVehicleRider(uint32_t entref, uint32_t);
void GScr_LerpViewClamp(uint32_t entref, uint32_t);
void GScr_SetLinkViewBit8(uint32_t entref, uint32_t);
void GScr_SetLinkViewLock(uint32_t entref, uint32_t);
void GScr_SetLinkBit2(uint32_t entref, uint32_t);
void GScr_ClearLinkBit2(uint32_t entref, uint32_t);
void GScr_RemoteControlEntity(uint32_t entref, uint32_t);
void GScr_RemoteControlEntityStop(uint32_t entref, uint32_t);
void GScr_SetRemoteViewTag(uint32_t entref, uint32_t);
void GScr_ClearRemoteViewTag(uint32_t entref, uint32_t);
void GScr_VehicleTakeOwnership(uint32_t entref, uint32_t);
void GScr_VehicleReleaseOwnership(uint32_t entref, uint32_t);
void GScr_VehicleDisablePlayerContact(uint32_t entref, uint32_t);
