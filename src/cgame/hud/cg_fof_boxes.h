#pragma once
// Friend-or-foe boxes: while the game sets the player's status bit, a box around the player's
// own model, every hostile player and agent on screen and hostile vehicles; hostiles in plain
// view, hidden and designated get their own materials, and each box fades in after a delay.

#include <cstdint>

struct ClientEntity;
struct Material;

constexpr float CG_FOF_SIZE_PER_HEIGHT = 1.3f;
constexpr float CG_FOF_MIN_WIDTH = 30.0f;   // virtual units
constexpr float CG_FOF_MAX_WIDTH = 640.0f;  // virtual units
constexpr float CG_FOF_FADE_DELAY_S = 1.0f;
constexpr float CG_FOF_FADE_DURATION_S = 5.0f;
constexpr uint32_t CG_FOF_TRACE_CONTENTS = 0x280e081;

struct CgFofBox {
  float x, y, w, h;  // pixels
};

void CG_DrawFofBoxes(int localClient);
bool CG_FofScreenBoxForEntity(int localClient, const ClientEntity* cent, CgFofBox* out);
// A vehicle at point with its model's radius.
bool CG_FofScreenBoxForPoint(int localClient, const float* point, float modelRadius, CgFofBox* out);
void CG_DrawFofBox(float x, float y, float w, float h, const Material* material, float alpha);
// 0 up to the delay after the box started, then rising to 1 over the fade-in.
float CG_FofBoxAlpha(int32_t now, int32_t startTime);
