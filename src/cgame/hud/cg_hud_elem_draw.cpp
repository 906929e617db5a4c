/*
 * Draws script-set HUD elements by kind and feeds the ones that are effects or world sprites to
 * the renderer. CG_DrawHudElem takes colour and layout, draws the label, shifts the rest to its
 * right and picks the text, material or clock routine; 2-D waypoints leave before layout and go to
 * CG_DrawWaypoint. Flashes, radar pings and world sprites enter through their own functions, which
 * share the colour and, apart from flashes, the position lookup. The state kept here between
 * frames is the last decode sound time per element slot.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/dobj.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_waypoint.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_shellshock.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/math/math_quat.h"
#include "fx/fx_world_sprites.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_text_layout.h"
#include "sound/snd_request.h"
#include "ui/menus/ui_main.h"

namespace {

// Indexed by a two-bit alignment: the content starts at the anchor, is centred on it or ends at
// it. The fourth entry keeps the value 3 inside the table and treats it like 0.
constexpr float kAlignFactor[4] = {0.0f, 0.5f, 1.0f, 0.0f};
constexpr int CG_MATERIAL_NAME_SIZE = 64;
constexpr int CG_ET_TURRET = 11;
constexpr int32_t CG_EFLAG_TURRET_IN_USE = 0x2000;
constexpr float CG_WAYPOINT_NEAR = 1000.0f;
constexpr float CG_WAYPOINT_FAR = 3000.0f;
constexpr float CG_WAYPOINT_FAR_FACTOR = 0.8f;
constexpr int CG_STYLE_FONT9 = 0x400;
constexpr int CG_STYLE_FONT10 = 0x4;
constexpr int CG_TECHNIQUE_2D = 8;
constexpr int CG_TECHNIQUE_CORNER_A = 9;
constexpr int CG_TECHNIQUE_CORNER_B = 13;
constexpr uint8_t CG_MATERIAL_FLAG_C_CORNER_QUAD = 0x10;

struct HudElemDrawGlobals {
  // Indexed by the element's own index and not split by local client. Times are in the same clock
  // as the now passed in.
  int32_t lastSoundTime[CG_HUDELEM_SLOT_COUNT];
};
HudElemDrawGlobals s_hudElemDraw;

int CG_AlignY(int32_t packed) { return packed & 3; }

// The material's name from its configstring, or null.
const char* CG_HudElemMaterialName(int index) {
  // Index 0 means no material, so valid indices start at 1.
  if (index <= 0 || index >= CG_HUDELEM_CS_MATERIAL_COUNT) return nullptr;
  const char* name = CL_ConfigstringText(CG_HUDELEM_CS_MATERIALS + index);
  return name && name[0] ? name : nullptr;
}

// The box's top edge for content of height h in a box laid out for the element.
float CG_HudElemContentY(const HudElem* e, const HudElemLayout* l, float h) {
  // The layout's y already suits a box of l->height, so only the difference in height is
  // realigned. Content 20 high in a centred box 40 high gives y - (20 - 40) * 0.5, ten units
  // further down; content as high as the box stays at y.
  return CG_HudElemAlignedOffset(e, l, h - l->height);
}

// A material with a technique in slot 9 or 13, or with its corner-quad flag, is written as four
// corners over its current atlas frame; any other is a plain stretched picture.
bool CG_IsPlainHudMaterial(const Material* m) {
  const TechSet* set = m->techniqueSet;
  if (set && (set->techniques[CG_TECHNIQUE_CORNER_A] || set->techniques[CG_TECHNIQUE_CORNER_B])) return false;
  return !(m->bytes291[0] & CG_MATERIAL_FLAG_C_CORNER_QUAD);
}

// Bit 0 of the 2-D technique's flag word asks for the scaled form of the corner quad.
bool CG_HudMaterialWantsScaledQuad(const Material* m) {
  const MaterialTechnique* t = m->techniqueSet ? m->techniqueSet->techniques[CG_TECHNIQUE_2D] : nullptr;
  if (!t) return false;
  uint16_t flags;
  // The flag word sits in a byte array, so it is copied out instead of being read through a cast
  // pointer.
  std::memcpy(&flags, t->bytes8, sizeof(flags));
  return (flags & 1) != 0;
}

void CG_DrawHudElemMaterial(int localClient, const HudElem* e, const HudElemLayout* l) {
  const Material* material = CG_HudElemMaterial(e->materialIndex);
  if (!material) return;
  // The lighting has to be set up before the quad is queued, since it applies to what is drawn
  // next.
  if ((static_cast<uint32_t>(e->flags) & CG_HEF_HUD_LIGHTING) && !CG_SetupHudLighting(localClient)) return;
  const float y = CG_HudElemContentY(e, l, l->height);
  if (CG_IsPlainHudMaterial(material)) {
    CL_DrawStretchedMaterial(l->x, y, l->width, l->height, 0.0f, 0.0f, 1.0f, 1.0f, l->color, material);
    return;
  }
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
  // Animated atlas materials need the coordinates of their current frame, whereas the plain path
  // above draws the whole texture.
  R_ApplyMaterialAtlasAnimation(material, &s0, &s1, &t0, &t1);
  const float x0 = l->x, x1 = l->x + l->width, y0 = y, y1 = y + l->height;
  const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
  if (CG_HudMaterialWantsScaledQuad(material)) {
    R_AddCmdDrawTexturedQuadScaled(corners, s0, t0, s1, t1, l->color, material);
  } else {
    R_AddCmdDrawTexturedQuad(corners, s0, t0, s1, t1, l->color, material);
  }
}

void CG_DrawHudElemClock(const HudElem* e, const HudElemLayout* l) {
  const char* face = CG_HudElemMaterialName(e->materialIndex);
  if (!face) return;
  char needleName[CG_MATERIAL_NAME_SIZE];
  CG_HudElemNeedleName(face, needleName, sizeof(needleName));
  const Material* faceMaterial = R_RegisterMaterial(face, 0);
  const Material* needle = R_RegisterMaterial(needleName, 0);
  const float y = CG_HudElemContentY(e, l, l->height);
  // The face goes first so that the needle lies on top. Either material may be missing without
  // stopping the other from being drawn.
  if (faceMaterial) CL_DrawStretchedMaterial(l->x, y, l->width, l->height, 0.0f, 0.0f, 1.0f, 1.0f, l->color, faceMaterial);
  if (!needle) return;
  CG_DrawRotatedMaterial(l->x, y, l->width, l->height, 0.0f, 0.0f, 1.0f, 1.0f,
                         CG_HudElemClockAngle(CG_HudElemTimerValue(e, l->now), e->duration), l->color, needle);
}

void CG_DrawHudElemWaypoint2D(int localClient, const HudElem* e, int32_t now) {
  // Waypoints stay hidden for as long as a flashbang effect lasts.
  if (CG_GetFlashbangedRemainingTime(localClient) > 0) return;
  float color[4];
  CG_HudElemColor(e, now, color);
  if (color[3] <= 0.0f) return;
  const Material* material = CG_HudElemMaterial(e->materialIndex);
  // A material with world techniques is drawn as the world sprite instead.
  if (!R_MaterialHasOnlyTechnique8(material)) return;
  CgWaypoint w{};
  // Without a position there is nothing to point at, for example when the target is not in the
  // next snapshot or is the player.
  if (!CG_GetHudElemWorldPos(localClient, e, w.point, true)) return;
  w.iconMaterial = material;
  std::memcpy(w.color, color, sizeof(color));
  w.pointerMaterial = R_RegisterMaterial("hud_offscreenobjectivepointer", 0);
  w.verticalOffset = CG_WAYPOINT_EDGE_OFFSET;
  w.pointerWidth = CG_WAYPOINT_POINTER_WIDTH;
  w.pointerHeight = CG_WAYPOINT_POINTER_HEIGHT;
  w.pointerOffset = CG_WAYPOINT_POINTER_DISTANCE;
  const uint32_t flags = static_cast<uint32_t>(e->flags);
  w.fadeWithPointer = (flags & CG_HEF_WAYPOINT_FADE_WITH_POINTER) != 0;
  w.aimPointFade = (flags & CG_HEF_WAYPOINT_AIM_FADE) != 0;
  w.offscreenPointer = (flags & CG_HEF_WAYPOINT_POINTER) != 0;
  w.constantSize = (flags & CG_HEF_WAYPOINT_CONSTANT_SIZE) != 0;
  w.projected = (flags & CG_HEF_WAYPOINT_PROJECTED) != 0;
  CG_DrawWaypoint(localClient, &w);
}

}  // namespace

// With y = 100, size 20 and a move from factor 0 to factor 1, the halfway point lies between 100
// and 80, at 90.
float CG_HudElemAlignedOffset(const HudElem* e, const HudElemLayout* l, float size) {
  const float target = l->y - size * kAlignFactor[CG_AlignY(e->alignOrg)];
  const int64_t moved = static_cast<int64_t>(l->now) - e->moveStartTime;
  if (e->moveTime < 1 || moved >= e->moveTime) return target;
  // A move that starts in the future is held at its first position instead of being extrapolated
  // backwards.
  const float t = static_cast<float>(moved < 0 ? 0 : moved) / static_cast<float>(e->moveTime);
  const float from = l->y - size * kAlignFactor[CG_AlignY(e->fromAlignOrg)];
  return from + (target - from) * t;
}


int32_t* CG_HudElemSoundTimes() { return s_hudElemDraw.lastSoundTime; }

const Material* CG_HudElemMaterial(int materialIndex) {
  const char* name = CG_HudElemMaterialName(materialIndex);
  return name ? R_RegisterMaterial(name, 0) : nullptr;
}

int CG_UpdateHudElemDecodeSound(int localClient, const HudElem* e, const char* text, int32_t now) {
  // A birth time of 0 means the element has no decode effect, and the index is checked because it
  // addresses the sound table.
  if (e->fxBirthTime == 0 || e->index >= CG_HUDELEM_SLOT_COUNT) return CG_DECODE_SOUND_NONE;
  // An element's label and main text share this slot, so a sound played for the label keeps the
  // main text silent in the same frame.
  int32_t& last = s_hudElemDraw.lastSoundTime[e->index];
  const int64_t birth = e->fxBirthTime < now ? e->fxBirthTime : now;
  const int64_t n = Loc_CountPrintableChars(text), letter = e->fxLetterTime;
  const int64_t typed = n * letter;
  // The removal sound waits for the decay start or for the end of typing, whichever is later.
  const int64_t end = typed > e->fxDecayStartTime ? typed : e->fxDecayStartTime;
  const int64_t elapsed = static_cast<int64_t>(now) - birth, sinceSound = static_cast<int64_t>(last) - birth;
  if (elapsed < 0) return CG_DECODE_SOUND_NONE;
  if (elapsed <= end) {
    // Rounding elapsed down to a whole letter gives the moment the current letter began. With 50
    // ms per letter and 120 ms elapsed that is 100, so a sound plays only if the last one came
    // before 100 ms. Testing letter first also keeps the remainder from dividing by zero.
    if (letter > 0 && elapsed < typed && sinceSound < elapsed - elapsed % letter) {
      SND_PlayLocalSoundAliasByName(localClient, "ui_pulse_text_type", 0);
      last = now;
      return CG_DECODE_SOUND_TYPE;
    }
  } else if (sinceSound < end) {
    SND_PlayLocalSoundAliasByName(localClient, "ui_pulse_text_delete", 0);
    last = now;
    return CG_DECODE_SOUND_DELETE;
  }
  return CG_DECODE_SOUND_NONE;
}

void CG_HudElemNeedleName(const char* face, char* out, int size) {
  if (size <= 0) return;
  constexpr int kSuffix = 6;  // "needle"
  // Room is kept for the suffix and the terminator: a size of 64 leaves 57 characters of the face
  // name. With very small buffers the face name drops out entirely.
  const int keep = size - 1 - kSuffix > 0 ? size - 1 - kSuffix : 0;
  std::snprintf(out, static_cast<size_t>(size), "%.*sneedle", keep, face);
}

float CG_HudElemClockAngle(int32_t value, int32_t duration) {
  // With a duration, a value of 2500 out of 10000 is a quarter turn, 90 degrees. Without one the
  // needle makes a full turn every 60000, so 15000 also gives 90. Subtracting the floor wraps
  // further turns and brings negative values round, -0.25 turns becoming 270 degrees.
  const double turns = duration != 0 ? static_cast<double>(value) / duration : static_cast<double>(value) * 0.006 / 360.0;
  return static_cast<float>((turns - std::floor(turns)) * 360.0);
}

void CG_DimHudElemColor(int localClient, float* color) {
  const CgHudDvars& d = CG_GetHudDvars();
  if (!d.dimInMenus || !Dvar_GetBool(d.dimInMenus) || UI_GetActiveMenu(localClient) == UIMENU_NONE) return;
  const float f = Dvar_GetFloat(d.dimFactor);
  // The alpha is left alone, so dimming darkens an element without making it more transparent.
  for (int i = 0; i < 3; i++) color[i] *= f;
}

void CG_DrawHudElemText(int localClient, const HudElem* e, const HudElemLayout* l) {
  // The text command is given the bottom of the line, hence the line height added to the top edge.
  const float y = CG_HudElemContentY(e, l, l->lineHeight) + l->lineHeight;
  const float scale = R_GetFontScaleFor48(l->font, l->fontSize);
  float glow[4];
  uint8_t glowBytes[4];
  std::memcpy(glowBytes, &e->glowColor, 4);
  for (int i = 0; i < 4; i++) glow[i] = static_cast<float>(glowBytes[i]) / 255.0f;
  // Only the glow is dimmed here. CG_DrawHudElem has already dimmed the layout's colour, and doing
  // it again would apply the factor twice.
  CG_DimHudElemColor(localClient, glow);
  CG_UpdateHudElemDecodeSound(localClient, e, l->text, l->now);
  const int style = e->font == 9 ? CG_STYLE_FONT9 : e->font == 10 ? CG_STYLE_FONT10 : 0;
  const Material* decode[2] = {nullptr, nullptr};
  int32_t birth = e->fxBirthTime;
  if (birth != 0) {
    decode[0] = R_RegisterMaterial("decode_characters", 0);
    decode[1] = R_RegisterMaterial("decode_characters_glow", 0);
    // A birth later than the current time is pulled back to now, so the effect starts at its
    // beginning, matching the clamp in the sound update.
    if (birth > l->now) birth = l->now;
  }
  R_AddCmdDrawTextWithEffects(l->text, 0x7fffffff, l->font, l->x, y, scale, scale, l->color, style, glow, decode[0],
                              decode[1], birth, e->fxLetterTime, e->fxDecayStartTime, e->fxDecayDuration);
}

void CG_DrawHudElem(int localClient, const HudElem* e, int32_t now) {
  if (e->type == CG_HE_WAYPOINT) {
    if (!(static_cast<uint32_t>(e->flags) & CG_HEF_WAYPOINT_IN_WORLD)) CG_DrawHudElemWaypoint2D(localClient, e, now);
    return;
  }
  // Radar pings and flashes are not drawn as pictures; the effect functions further down handle
  // them.
  if (e->type >= CG_HE_RADAR_PING) return;
  HudElemLayout layout;
  CG_HudElemColor(e, now, layout.color);
  if (layout.color[3] <= 0.0f) return;
  if (!CG_LayoutHudElem(localClient, e, now, &layout) || !layout.font) return;
  CG_DimHudElemColor(localClient, layout.color);
  if (layout.label[0]) {
    // The label is drawn from a copy whose text is the label, leaving the original for the main
    // content. Advancing x afterwards means that a label 30 wide at x = 100 puts the text,
    // material or clock at 130.
    HudElemLayout label = layout;
    std::memcpy(label.text, layout.label, sizeof(label.text));
    CG_DrawHudElemText(localClient, e, &label);
    layout.x += layout.labelWidth;
  }
  switch (e->type) {
    case CG_HE_MATERIAL:
      CG_DrawHudElemMaterial(localClient, e, &layout);
      break;
    case CG_HE_CLOCK_DOWN:
    case CG_HE_CLOCK_UP:
      CG_DrawHudElemClock(e, &layout);
      break;
    default:
      if (layout.text[0]) CG_DrawHudElemText(localClient, e, &layout);
      break;
  }
}

bool CG_GetHudElemWorldPos(int localClient, const HudElem* e, float* out, bool allowBones) {
  // With no target entity the position is used directly as a world point; in the cases below it
  // can only be an offset.
  if (e->targetEntNum == HUDELEM_ENTITY_NONE) {
    std::memcpy(out, e->position, 3 * sizeof(float));
    return true;
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  ClientEntity* cent = CG_GetClientEntity(localClient, e->targetEntNum);
  // The target must be present in the next snapshot, and the player's own entity never gets a
  // position.
  if (!ps || !cent || !(cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT) || e->targetEntNum == ps->clientNum) return false;
  const EntityState& es = cent->currentState;
  // The turret the player is using is left out as well, but only while it is flagged as in use.
  if (es.eType == CG_ET_TURRET && (es.eFlags & CG_EFLAG_TURRET_IN_USE) && ps->usedEntityNum == e->targetEntNum) {
    return false;
  }
  if (static_cast<uint32_t>(e->flags) & CG_HEF_OFFSET_IN_TARGET_AXES) {
    Mat33 axis;
    Math_AnglesToAxis(cent->lerpAngles, axis);
    for (int i = 0; i < 3; i++) {
      // The offset turns with the target: (10, 0, 0) stays ten units along the entity's first axis
      // whichever way it faces.
      out[i] = cent->lerpOrigin[i] + e->position[0] * axis[0][i] + e->position[1] * axis[1][i] + e->position[2] * axis[2][i];
    }
    return true;
  }
  // A bone of the target's model, while no menu covers the view; otherwise its waypoint height.
  if (e->targetTagIndex != CG_HUDELEM_BONE_NONE && allowBones && !UI_AnyMenuVisible(localClient) &&
      CL_GetConnectionState(localClient) == CA_ACTIVE) {
    DObj* obj = Com_GetClientDObj(e->targetEntNum);
    float axis[3][3], origin[3];
    // The bone index comes from the element, so it is checked against this model's bone count.
    // When any of these tests fails, the code goes on to the fallback below.
    if (obj && e->targetTagIndex < DObj_GetNumBones(obj) &&
        CG_DObjGetWorldBoneMatrix(cent, obj, e->targetTagIndex, axis, origin)) {
      // The offset is added along the world axes here; the bone's own rotation is not used.
      for (int i = 0; i < 3; i++) out[i] = origin[i] + e->position[i];
      return true;
    }
  }
  // The fallback takes the entity's origin raised by its waypoint height and ignores the element's
  // offset.
  std::memcpy(out, cent->lerpOrigin, 3 * sizeof(float));
  out[2] += CG_GetWaypointHeight(cent);
  return true;
}

float CG_WaypointDistanceFade(int localClient, const float* point) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!cg) return 1.0f;
  const float* view = cg->scene.viewOrigin;
  const float dx = point[0] - view[0], dy = point[1] - view[1], dz = point[2] - view[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d <= CG_WAYPOINT_NEAR) return 1.0f;
  if (d >= CG_WAYPOINT_FAR) return CG_WAYPOINT_FAR_FACTOR;
  const float s = (d - CG_WAYPOINT_NEAR) / (CG_WAYPOINT_FAR - CG_WAYPOINT_NEAR);
  // Blends from 1 at the near distance to 0.8 at the far one: at 2000 units s is 0.5 and the
  // result is 0.4 + 0.5 = 0.9.
  return s * CG_WAYPOINT_FAR_FACTOR + (1.0f - s);
}

// The colour's red, green and blue premultiplied by its alpha; false when the alpha is 0.
static bool CG_HudEffectColor(const HudElem* e, int32_t now, float* rgb) {
  float color[4];
  CG_HudElemColor(e, now, color);
  if (color[3] <= 0.0f) return false;
  for (int i = 0; i < 3; i++) rgb[i] = color[i] * color[3];
  return true;
}

void CG_AddHudElemScreenEffect(int localClient, const HudElem* e, int32_t now) {
  HudFxState* state = R_GetHudFxState(localClient);
  float rgb[3];
  // The kind is tested before the colour, so callers may pass any element and only flashes get
  // through.
  if (!state || e->type != CG_HE_FLASH || !CG_HudEffectColor(e, now, rgb)) return;
  // The effect receives the time left until the element's time, subtracted in 64 bits before
  // narrowing.
  R_AddHudFlash(state, rgb, e->value, static_cast<int32_t>(static_cast<int64_t>(e->time) - now));
}

void CG_AddHudElemWorldEffect(int localClient, const HudElem* e, int32_t now) {
  HudFxState* state = R_GetHudFxState(localClient);
  float rgb[3], point[3];
  if (!state || e->type != CG_HE_RADAR_PING || !CG_HudEffectColor(e, now, rgb)) return;
  if (!CG_GetHudElemWorldPos(localClient, e, point, true)) return;
  R_AddHudPing(state, rgb, point, static_cast<float>(e->height), static_cast<float>(e->width), e->value,
               static_cast<int32_t>(static_cast<int64_t>(e->time) - now));
}

void CG_AddHudElemWorldSprite(int localClient, const HudElem* e, int32_t now) {
  float color[4];
  CG_HudElemColor(e, now, color);
  if (color[3] <= 0.0f) return;
  const Material* material = CG_HudElemMaterial(e->materialIndex);
  // This is the reverse of the test in CG_DrawHudElemWaypoint2D, so a given material is accepted
  // by only one of the two paths.
  if (!material || R_MaterialHasOnlyTechnique8(material)) return;
  // 3. Size, animated from the from height.
  float size = static_cast<float>(e->height);
  const int64_t t = static_cast<int64_t>(now) - e->scaleStartTime;
  if (e->scaleTime > 0 && t < e->scaleTime) {
    // Growing from 10 to 30 over 1000 ms, the size after 250 ms is 10 + 20 * 0.25 = 15. Before the
    // start it stays at the from height.
    size = t <= 0 ? static_cast<float>(e->fromHeight)
                  : static_cast<float>(e->fromHeight) +
                        static_cast<float>(e->height - e->fromHeight) * static_cast<float>(t) / static_cast<float>(e->scaleTime);
  }
  if (size == 0.0f) return;
  int mode = FX_SPRITE_WORLD_SIZE;
  if (static_cast<uint32_t>(e->flags) & CG_HEF_WAYPOINT_CONSTANT_SIZE) {
    // Size and mode have to change together, because the mode tells the sprite code how to read
    // the size.
    size *= 0.0043f;
    mode = FX_SPRITE_CONSTANT_SCREEN;
  }
  float point[3];
  if (!CG_GetHudElemWorldPos(localClient, e, point, true)) return;
  if (static_cast<uint32_t>(e->flags) & CG_HEF_WAYPOINT_AIM_FADE) {
    const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
    float screen[2];
    if (m && CG_WorldPosToScreen(localClient, m, point, &screen[0], &screen[1])) {
      // The faded alpha is cut to a whole step of 255: full alpha at a fade of 0.5 becomes 127, or
      // about 0.498. A result below one step drops the sprite. When the point cannot be projected,
      // the alpha stays unfaded.
      const int alpha = static_cast<int>(color[3] * 255.0f * CG_AimPointFade(localClient, m, screen));
      if (alpha == 0) return;
      color[3] = static_cast<float>(alpha) / 255.0f;
    }
  }
  FX_AddWorldSprite(localClient, material, point, size, mode, color);
}
