#pragma once
// The networked part of a script HUD element: the part that the game copies into the two
// element lists of every player state, and that the player-state delta sends.

#include <cstddef>
#include <cstdint>

constexpr int16_t HUDELEM_ENTITY_NONE = 2047;
constexpr int32_t HUDELEM_COLOR_WHITE = -1;  // all four colour bytes 255

struct HudElem {
  int16_t targetEntNum;      // 2047 none
  int16_t hideInsideEntNum;  // 2047 none; not networked
  int32_t font;
  int32_t alignOrg;
  int32_t alignScreen;
  float position[3];
  uint32_t type;  // 0: not in use
  float fontScale;
  float fromFontScale;
  int32_t fontScaleStartTime;
  int32_t fontScaleTime;
  int32_t color;  // bytes red, green, blue, alpha
  int32_t fromColor;
  int32_t fadeStartTime;
  int32_t fadeTime;
  int32_t label;
  int32_t width;
  int32_t height;
  int32_t materialIndex;
  int32_t fromWidth;
  int32_t fromHeight;
  int32_t scaleStartTime;
  int32_t scaleTime;
  float fromX;
  float fromY;
  int32_t fromAlignOrg;
  int32_t fromAlignScreen;
  int32_t moveStartTime;
  int32_t moveTime;
  int32_t time;
  int32_t duration;
  float value;
  int32_t text;
  float sort;
  int32_t glowColor;
  int32_t fxBirthTime;
  int32_t fxLetterTime;
  int32_t fxDecayStartTime;
  int32_t fxDecayDuration;
  int32_t fxCounter;
  int32_t targetTagIndex;
  int32_t flags;
  float* extendedParams;  // the level's block of 14 floats, or null; not networked
  uint16_t index;         // the element's own index: the lists' sort key
  uint8_t hiddenInKillcam;
};
static_assert(sizeof(HudElem) == 192, "HudElem is 192 bytes");
static_assert(offsetof(HudElem, position) == 16);
static_assert(offsetof(HudElem, type) == 28);
static_assert(offsetof(HudElem, color) == 48);
static_assert(offsetof(HudElem, flags) == 168);
static_assert(offsetof(HudElem, extendedParams) == 176);
static_assert(offsetof(HudElem, index) == 184);
static_assert(offsetof(HudElem, hiddenInKillcam) == 186);

// The element a new list entry is coded against: type 1, both entity numbers 2047, the colour
// opaque white, everything else 0.
void HudElem_SetDefaults(HudElem* elem);

// The colour (bytes red, green, blue, alpha) and the font scale an element shows at a time
// while its fade or font-scale animation runs; the target values once it is over.
int32_t HudElem_GetCurrentColor(const HudElem* elem, int time);
float HudElem_GetCurrentFontScale(const HudElem* elem, int time);
