#pragma once
// The HUD elements that game scripts set on the server, as the client game reads them from the
// predicted player state: collected into passes, laid out (font, texts, box, screen position)
// and drawn by kind.

#include <cstdint>

#include "bgame/bg_hud_elem.h"

struct FontHandle;
struct Material;
struct PlayerState;
struct ScreenMapping;

constexpr int CG_HUDELEM_MAX = 30 + 15;  // the current elements, then the archived ones
constexpr int CG_HUDELEM_TEXT_SIZE = 256;
constexpr int CG_HUDELEM_SLOT_COUNT = 1024;  // element slots the decode sound times are kept for
constexpr int CG_HUDELEM_CS_LOCALIZED = 541;  // configstring of localized string 0
constexpr int CG_HUDELEM_CS_LOCALIZED_COUNT = 650;
constexpr int CG_HUDELEM_CS_MATERIALS = 3482;
constexpr int CG_HUDELEM_CS_MATERIAL_COUNT = 416;
constexpr int CG_HUDELEM_BONE_NONE = 254;
constexpr int CG_HUDELEM_TIMER_TEXT_SIZE = 32;

enum CgHudElemKind {
  CG_HE_FREE = 0,
  CG_HE_TEXT = 1,
  CG_HE_VALUE = 2,
  CG_HE_PLAYERNAME = 3,
  CG_HE_MATERIAL = 4,
  CG_HE_TIMER_DOWN = 5,
  CG_HE_TIMER_UP = 6,
  CG_HE_TIMER_STATIC = 7,
  CG_HE_TENTHS_TIMER_DOWN = 8,
  CG_HE_TENTHS_TIMER_UP = 9,
  CG_HE_TENTHS_TIMER_STATIC = 10,
  CG_HE_CLOCK_DOWN = 11,
  CG_HE_CLOCK_UP = 12,
  CG_HE_WAYPOINT = 13,
  CG_HE_RADAR_PING = 14,
  CG_HE_FLASH = 15,
};

constexpr uint32_t CG_HEF_FOREGROUND = 0x1;
constexpr uint32_t CG_HEF_HIDE_WHEN_DEAD = 0x2;
constexpr uint32_t CG_HEF_HIDE_WHEN_IN_MENU = 0x4;
constexpr uint32_t CG_HEF_WAYPOINT_POINTER = 0x8;
constexpr uint32_t CG_HEF_WAYPOINT_FADE_WITH_POINTER = 0x10;
constexpr uint32_t CG_HEF_WAYPOINT_AIM_FADE = 0x20;
constexpr uint32_t CG_HEF_OBSERVER_ONLY = 0x40;
constexpr uint32_t CG_HEF_WAYPOINT_CONSTANT_SIZE = 0x80;
constexpr uint32_t CG_HEF_WAYPOINT_IN_WORLD = 0x100;
constexpr uint32_t CG_HEF_POSITION_IN_WORLD = 0x400;
constexpr uint32_t CG_HEF_OFFSET_IN_TARGET_AXES = 0x800;
constexpr uint32_t CG_HEF_HUD_LIGHTING = 0x1000;
constexpr uint32_t CG_HEF_WAYPOINT_PROJECTED = 0x2000;

enum CgHudElemPass {
  CG_HUDELEM_PASS_HUD = 1,         // the 2-D HUD pass: all but foreground elements
  CG_HUDELEM_PASS_FOREGROUND = 2,  // the Lua UI's element widget: foreground elements only
};

struct HudElemLayout {
  float x, y;
  float width, height;
  char label[CG_HUDELEM_TEXT_SIZE];
  float labelWidth;
  char text[CG_HUDELEM_TEXT_SIZE];
  float textWidth;
  const FontHandle* font;
  float fontSize;
  float lineHeight;
  float color[4];
  int32_t now;
};

// Pointers to the drawable elements of ps (each list up to its first free element; suppressed
// and malformed ones left out), sorted by sort value; the count.
int CG_CollectHudElems(const PlayerState* ps, const HudElem** out);
// Whether the fields the server sent index only what exists.
bool CG_IsHudElemValid(const HudElem* elem);
void CG_DrawHudElemPass(int localClient, int pass);
bool CG_LayoutHudElem(int localClient, const HudElem* elem, int32_t now, HudElemLayout* out);

int32_t CG_HudElemTimerValue(const HudElem* elem, int32_t now);
void CG_FormatHudTimer(int32_t ms, char* out, int size);
void CG_FormatHudTenthsTimer(int32_t ms, char* out, int size);
// The label with the main text put in place of its first "&&1", or after it when it has none;
// at most 255 characters.
void CG_InsertHudElemText(const char* label, const char* text, char* out, int size);
// The colour bytes at a time, divided by 255.
void CG_HudElemColor(const HudElem* elem, int32_t now, float* out);
// Red, green and blue times the dim factor while the dim switch is on and an old menu is active.
void CG_DimHudElemColor(int localClient, float* color);

// Drawing by kind (cg_hud_elem_draw.cpp).
void CG_DrawHudElem(int localClient, const HudElem* elem, int32_t now);
void CG_DrawHudElemText(int localClient, const HudElem* elem, const HudElemLayout* layout);
// The layout's y less size times the element's vertical alignment factor; during a move, the
// offset of the from alignment eased into that of the current one by the move's elapsed share.
float CG_HudElemAlignedOffset(const HudElem* elem, const HudElemLayout* layout, float size);
// Kinds 15 and 14 handed to the local client's HUD-effect state: a highlight flash, a radar ping.
void CG_AddHudElemScreenEffect(int localClient, const HudElem* elem, int32_t now);
void CG_AddHudElemWorldEffect(int localClient, const HudElem* elem, int32_t now);
// A waypoint drawn in the world (flag 0x100): one sprite of the frame's list.
void CG_AddHudElemWorldSprite(int localClient, const HudElem* elem, int32_t now);
// The passes that clear the flashes (pings) and add those of the player state's elements.
void CG_DrawHudElemScreenEffects(int localClientNum);
void CG_DrawHudElemWorldEffects(int localClientNum);
bool CG_GetHudElemWorldPos(int localClient, const HudElem* elem, float* out, bool allowBones);
// Stand-in of the view (cg_hud_lighting_stub.cpp): sets the HUD lighting up for what is drawn
// next and says whether the view has any; an element that asks for it draws nothing without.
bool CG_SetupHudLighting(int localClient);
// The material of a configstring index, or null when the index names none.
const Material* CG_HudElemMaterial(int materialIndex);
// The face's needle angle in degrees for a timer value.
float CG_HudElemClockAngle(int32_t value, int32_t duration);
// A clock face's needle material: the face's name and "needle", the name cut to fit size.
void CG_HudElemNeedleName(const char* face, char* out, int size);
float CG_WaypointDistanceFade(int localClient, const float* point);
// The decode effect's typing or removal sound for this frame, played at most once per letter.
enum CgDecodeSound { CG_DECODE_SOUND_NONE, CG_DECODE_SOUND_TYPE, CG_DECODE_SOUND_DELETE };
int CG_UpdateHudElemDecodeSound(int localClient, const HudElem* elem, const char* text, int32_t now);
// Per-slot time of the decode effect's last typing sound (tests reset it).
int32_t* CG_HudElemSoundTimes();
