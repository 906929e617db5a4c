#pragma once
// The view update: command angles into view angles through the delta angles, with the pitch
// limit, the view limits of turrets and seats, the yaw limits of mantles, ladders and the prone
// body, the one-time dead yaw, and the lean with its wall trace. Every limit that moves the
// view puts the same correction into the delta angles, so the next command lands there.

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerMoveState;
struct UserCmd;

constexpr float VIEW_PITCH_LIMIT = 85.0f;
constexpr float VIEW_PRONE_YAW_LIMIT = 85.0f;
constexpr float VIEW_PRONE_PITCH_LIMIT = 45.0f;
constexpr float VIEW_PRONE_TURN_RATE = 55.0f;
constexpr float LEAN_MAX = 0.5f;
constexpr float LEAN_MAX_LOW = 0.25f;
constexpr int32_t LEAN_IN_MSEC = 350;
constexpr int32_t LEAN_OUT_MSEC = 280;
constexpr int32_t DEAD_YAW_UNSET = 999;

// The dead yaw is stored in whole degrees (0..359), so it never meets the unset value.
inline float BG_DeadYawToDegrees(int32_t deadYaw) { return static_cast<float>(deadYaw); }
// The time before which the server ignores a player's command angles; the game logic sets it.
inline int32_t BG_GetEntityViewHoldTime(const EntityState* es) { return es->time2; }

// pm may be null (no view-hold test, no prone tilt outputs).
void PM_UpdateViewAngles(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                         uint8_t module);
void PM_ApplyCommandAngles(PlayerState* ps, const UserCmd* cmd);
void PM_SetViewFromCommand(PlayerState* ps, const UserCmd* cmd);
bool PM_IsViewLimited(const PlayerState* ps);
void PM_ClampViewToLimits(PlayerState* ps, float yawBefore);
void PM_UpdateTurretViewCentre(PlayerMoveState* pm, float msec);
void PM_ClampMantleYaw(PlayerState* ps);
// The client's yaw input while mantling: turning further from the mantle direction slows.
float BG_MantleTurnScale(const PlayerState* ps, float amount);
void PM_UpdateProneView(PlayerMoveState* pm, PlayerState* ps, float msec, const UserCmd* cmd,
                        uint8_t module, float yawBefore);
bool PM_ProneYawAllowed(PlayerMoveState* pm, const PlayerState* ps, float yaw, uint8_t module);
void PM_LimitProneYawOffset(PlayerState* ps, float offset, bool changed, float yawBefore,
                            float commandedYaw);
void PM_ClampPronePitch(PlayerState* ps);
void PM_UpdateLean(PlayerState* ps, float msec, const UserCmd* cmd, uint8_t module);
