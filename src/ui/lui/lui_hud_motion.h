#pragma once
// HUD motion: a matrix per root that leans and slides the HUD with the player's movement, look
// input and bob, and may follow a view model; the projection of world points into a root's
// units that the entity containers share.

#include <cstdint>

struct LUIElement;
struct LUIRootData;

constexpr uint32_t LUI_DVAR_HUD_MOTION = 0x416c641e;
constexpr uint32_t LUI_DVAR_HUD_MOTION_PERSPECTIVE = 0x6a1a8857;
constexpr uint32_t LUI_DVAR_HUD_MOTION_POSITION_GAIN = 0xe34978d7;
constexpr uint32_t LUI_DVAR_HUD_MOTION_POSITION_LIMIT = 0x7033d09b;
constexpr uint32_t LUI_DVAR_HUD_MOTION_ANGLE_GAIN = 0x42083090;
constexpr uint32_t LUI_DVAR_HUD_MOTION_ANGLE_LIMIT = 0x0df288bc;
constexpr uint32_t LUI_DVAR_HUD_MOTION_BOB_GAIN = 0x3a9cecf3;
constexpr uint32_t LUI_DVAR_HUD_MOTION_ANGLE_RATE = 0xccf36de7;
constexpr uint32_t LUI_DVAR_HUD_MOTION_POSITION_RATE = 0x1b624424;
constexpr float LUI_FIXED_POINT_SCALE = 4096.0f;  // world positions handed around in 1/4096 units

// A world coordinate in fixed point, truncated; one past the 32-bit range (a position from a
// packet) stops at its end.
int32_t LUI_ToFixedPoint(float worldUnits);

// The root's matrix for this frame; the identity while the feature is off or out of a game.
void LUI_UpdateHudMotion(int localClient, LUIRootData* data, LUIElement* root, bool inGame);
// Each smoothed value moves toward its target by rate x seconds of the gap, never past it.
void LUI_SmoothHudMotion(LUIRootData* data, float seconds, const float* positionTarget, const float* angleTarget);
// The motion entity's point in the root's pixels.
void LUI_ProjectMotionEntity(int localClient, int entity, int tag, const LUIElement* root, const LUIRootData* data,
                             float* out);
// A fixed-point world point in a space 720 high and 720 x aspect wide; false behind the view,
// where the point lands outside that space in its direction.
bool LUI_ProjectWorldPoint(int localClient, const int32_t* position, float* result);
// The point's forward, left and up distances from the view.
void LUI_WorldToViewVector(const float* viewOrigin, const float* viewAxes, const int32_t* point, float* out);
const float* LUI_GetHudMotionMatrix();
// The four corners of a quad (x, y, z, w each) through the motion matrix, back to w = 1.
void LUI_ApplyHudMotion(const float* corners, float* out);
// The same projection over a given view (what LUI_ProjectWorldPoint uses with the client's).
bool LUI_ProjectViewPoint(const float* viewOrigin, const float* viewAxes, float tanHalfFovX, float tanHalfFovY,
                          float aspect, const int32_t* position, float* result);
