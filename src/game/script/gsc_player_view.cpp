// Points between the world and a player's 640x480 virtual screen, player-state bits that the
// shared rules and the client read, the timed client effect and LUI menu commands, the local
// profile, HUD slot icons and the entity state's name index.
#include "game/script/gsc_player_view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_entity_query.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_player_link.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "script/scr_stringlist.h"

namespace {

// Answers script queries about a player's view and edits small pieces of player and entity state.
// The projection methods build an eye position and axis with EyePose, and G_ProjectToScreen maps a
// point to virtual screen units; GScr_ScreenPointToWorld applies the same scale factors in
// reverse. The script methods resolve the calling entity first and do nothing more if that fails.
// The HUD icon table is the state held here. It stores material indexes, so reading an icon's name
// goes back through the configstrings.
constexpr uint32_t G_DVAR_WIDESCREEN = 0x8a5f4350;
constexpr float kDegToRad = 0.017453292f;
constexpr uint32_t kEntityFlagNameIndex = 0x10000;

const char* const kHudSlotNames[G_HUD_SLOT_COUNT] = {
    "primaryoffhand", "secondaryoffhand", "actionslot1", "actionslot2", "actionslot3",
    "actionslot4",    "actionslot5",      "actionslot6", "actionslot7", "actionslot8"};

// One material index per client and slot. As a global it starts zeroed, which reads as no icon in
// every slot, and G_ClearHudSlotIcons returns it to that state.
struct PlayerViewGlobals {
  uint32_t hudSlotIcons[MAX_GAME_CLIENTS][G_HUD_SLOT_COUNT];
};
PlayerViewGlobals s_playerView;

// The parent's orientation composed with the view axis while the player is linked.
void ApplyLinkedParent(GameEntity* ent, Mat33 axis) {
  // Without a link parent the axis stays as the view angles gave it.
  if (!ent->tagLink || !ent->tagLink->parent) return;
  Mat43 parent;
  G_GetLinkParentTransform(ent, parent);
  Mat33 parentAxis, out;
  // The size of a Mat33 covers the first three rows of the transform, its rotation. The fourth
  // row, the position, is left out because the eye position comes from G_GetPlayerViewOrigin.
  std::memcpy(parentAxis, parent, sizeof(Mat33));
  Mat33_Multiply(axis, parentAxis, out);
  std::memcpy(axis, out, sizeof(Mat33));
}

// Fills both the eye position and the axis. The angles must be turned into an axis before the link
// parent is applied, since that step multiplies the axis in place. The two reticle tests leave out
// the delta angles; the screen position and screen-to-world methods add them.
void EyePose(GameEntity* ent, bool addDelta, float* eye, Mat33 axis) {
  const PlayerState& ps = ent->client->ps;
  G_GetPlayerViewOrigin(&ps, eye);
  float angles[3] = {ps.viewAngles[0], ps.viewAngles[1], ps.viewAngles[2]};
  if (addDelta) {
    for (int i = 0; i < 3; i++) angles[i] += ps.deltaAngles[i];
  }
  Math_AnglesToAxis(angles, axis);
  ApplyLinkedParent(ent, axis);
}

// Reads the point from argument 0 and the field of view, in degrees, from argument 1. When this
// returns false, x and y are not set, so callers must test the result before using them.
bool ProjectArgs(GameEntity* ent, bool addDelta, float* x, float* y) {
  float point[3], eye[3];
  Mat33 axis;
  Scr_GetVector(0, point);
  const float fov = Scr_GetFloat(1);
  EyePose(ent, addDelta, eye, axis);
  return G_ProjectToScreen(point, eye, axis, fov, x, y);
}

// The bit and the direction are fixed at compile time, so each script method is a single
// instantiation. The other bits of the word are kept.
template <uint32_t Bit, bool Set>
void StatusFlagRow(uint32_t entref) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  uint32_t& w = ent->client->ps.statusFlags;
  w = Set ? (w | Bit) : (w & ~Bit);
}

// Names match without regard to case: "ActionSlot1" gives 2, its place in the table. The script
// error is raised here, so on -1 callers only have to return.
int HudSlotArg() {
  const char* name = Scr_GetString(0);
  for (int i = 0; i < G_HUD_SLOT_COUNT; i++) {
    if (!I_stricmp(name, kHudSlotNames[i])) return i;
  }
  Scr_Error();
  return -1;
}

}  // namespace

bool G_ProjectToScreen(const float* point, const float* eye, const Mat33 axis, float fov, float* x, float* y) {
  const float d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  float local[3];
  // The axis rows are forward, left and up, so local[0] is the depth in front of the eye.
  for (int i = 0; i < 3; i++) local[i] = axis[i][0] * d[0] + axis[i][1] * d[1] + axis[i][2] * d[2];
  // The depth is the divisor below. Zero would divide by zero, and a negative depth would mirror
  // points behind the eye onto the screen.
  if (local[0] <= 0.0f) return false;
  // With a field of view of 90, t is about 1. A point 100 ahead and 50 to the left gives x = 0.5 *
  // -320 = -160, and one 100 ahead and 75 up gives y = -240, the top edge. The 0.75 is the 4:3
  // height ratio.
  const float t = std::tan(fov * kDegToRad * 0.5f);
  *x = (local[1] / local[0]) * -320.0f / t;
  *y = (local[2] / local[0]) * -240.0f / (t * 0.75f);
  return true;
}

void G_ClearHudSlotIcons() { s_playerView = {}; }

uint32_t G_GetHudSlotIcon(int clientNum, int slot) {
  // Out-of-range clients and slots read as 0, the same as an empty slot.
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS || slot < 0 || slot >= G_HUD_SLOT_COUNT) return 0;
  return s_playerView.hudSlotIcons[clientNum][slot];
}

// The script gets no value when the point is behind the eye or outside the screen; a point exactly
// on the edge still counts as inside.
void GScr_WorldPointToScreenPos(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float x, y;
  if (!ProjectArgs(ent, true, &x, &y)) return;
  // Only the accepted range widens, not the projection's scale: an x of 400 passes against 426.65
  // but fails against 320.
  const float halfWidth = Dvar_GetFloatByHash(G_DVAR_WIDESCREEN) != 0.0f ? 853.3f * 0.5f : 320.0f;
  if (std::fabs(x) > halfWidth || std::fabs(y) > 240.0f) return;
  const float v[3] = {x, y, 0.0f};
  Scr_AddVector(v);
}

void GScr_WorldPointInReticleCircle(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float x, y;
  const bool ahead = ProjectArgs(ent, false, &x, &y);
  const float r = Scr_GetFloat(2);
  // Squares are compared to avoid a root, and the circle itself is outside: with a radius of 50,
  // (30, 39) is in and (30, 40) is not. `ahead` must come first, because x and y are unset without
  // it.
  Scr_AddInt(ahead && x * x + y * y < r * r ? 1 : 0);
}

void GScr_WorldPointInReticleRect(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float x, y;
  const bool ahead = ProjectArgs(ent, false, &x, &y);
  // Width and height are full sizes about the centre, so 100 by 60 accepts |x| below 50 and |y|
  // below 30.
  const float w = Scr_GetFloat(2), h = Scr_GetFloat(3);
  Scr_AddInt(ahead && std::fabs(x) < w * 0.5f && std::fabs(y) < h * 0.5f ? 1 : 0);
}

void GScr_ScreenPointToWorld(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float screen[3];
  Scr_GetVector(0, screen);
  const float fov = Scr_GetFloat(1);
  const float distance = Scr_GetFloat(2);
  // The fourth argument is optional, and leaving it out means normalising.
  const bool normalise = Scr_GetNumParam() < 4 || Scr_GetInt(3) != 0;
  float eye[3];
  Mat33 axis;
  const PlayerState& ps = ent->client->ps;
  const PlayerLinkView* v = G_GetPlayerLinkView(ent);
  // The entity number is checked against ENTITYNUM_NONE before it indexes the entity array.
  GameEntity* remote = (ps.statusFlags & G_STATUS_REMOTE_VIEW) && v->remoteViewEntity < ENTITYNUM_NONE
                           ? &G_GetEntities()[v->remoteViewEntity]
                           : nullptr;
  // A tag index of 0 means no tag. With no tag, or an entity no longer in use, the player's own
  // eye is used below.
  const uint32_t tagName =
      remote && remote->inUse && v->remoteViewTag ? SV_GetConfigstringConst(G_CS_TAG_NAMES + v->remoteViewTag) : 0;
  if (tagName && SL_ConvertToString(tagName)[0]) {
    Mat43 pose;
    // If the named tag can't be resolved on the entity, its "tag_origin" is tried instead. The
    // pose then supplies both position and axis, so the player's own angles and link play no part.
    if (!G_GetEntityTagTransform(remote, tagName, pose)) {
      G_GetEntityTagTransform(remote, SL_FindString("tag_origin"), pose);
    }
    std::memcpy(axis, pose, sizeof(Mat33));
    std::memcpy(eye, pose[3], sizeof(eye));
  } else {
    EyePose(ent, true, eye, axis);
  }
  const float t = std::tan(fov * kDegToRad * 0.5f);
  // The reverse of G_ProjectToScreen, scaled to the depth `distance`. With a field of view of 90,
  // a screen x of -160 and a distance of 200, a is 0.5 * 200 = 100 units to the left.
  const float a = t * screen[0] / -320.0f * distance;
  const float b = t * 0.75f * screen[1] / -240.0f * distance;
  float dir[3];
  for (int i = 0; i < 3; i++) dir[i] = distance * axis[0][i] + a * axis[1][i] + b * axis[2][i];
  // Normalised, the result lies `distance` units from the eye along the ray, not at that depth in
  // front of it.
  if (normalise) {
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // A distance of 0 gives a zero direction; skipping the division then makes the result the eye
    // position.
    if (len > 0.0f) {
      for (float& c : dir) c /= len;
    }
  }
  // Without normalising the direction is taken as computed.
  const float out[3] = {eye[0] + dir[0] * distance, eye[1] + dir[1] * distance, eye[2] + dir[2] * distance};
  Scr_AddVector(out);
}

void GScr_SetStatusFlag20(uint32_t entref, uint32_t) { StatusFlagRow<0x20, true>(entref); }
void GScr_ClearStatusFlag20(uint32_t entref, uint32_t) { StatusFlagRow<0x20, false>(entref); }

// Zero clears both bits. A nonzero first argument only adds bits, so a 0x800 set by an earlier
// call stays until a call with zero.
void GScr_SetEMPStatus(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  uint32_t& w = ent->client->ps.statusFlags;
  if (Scr_GetInt(0) == 0) {
    w &= ~(0x400u | 0x800u);
    return;
  }
  w |= 0x400;
  if (Scr_GetNumParam() > 1 && Scr_GetInt(1) != 0) w |= 0x800;
}

// The 0x800000 bit is added only when exactly one argument is given and it is nonzero; with no
// argument just 0x8 is set.
void GScr_SetStatusFlag8(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  uint32_t& w = ent->client->ps.statusFlags;
  w |= 0x8;
  if (Scr_GetNumParam() == 1 && Scr_GetInt(0) != 0) w |= 0x800000;
}

// Clears both bits the setter can set, so a script need not know which form of the call was used.
void GScr_ClearStatusFlag8(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (ent) ent->client->ps.statusFlags &= ~(0x8u | 0x800000u);
}

void GScr_SetStatusFlag2000Off(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  uint32_t& w = ent->client->ps.statusFlags;
  // The sense is inverted: a nonzero argument clears the bit and zero sets it.
  w = Scr_GetInt(0) != 0 ? (w & ~0x2000u) : (w | 0x2000u);
}

void GScr_SetWeaponFlag400000Off(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  uint32_t& w = ent->client->ps.weapFlags;
  // Inverted in the same way: zero sets the bit, anything else clears it.
  w = Scr_GetInt(0) == 0 ? (w | 0x400000u) : (w & ~0x400000u);
}

// Accepts agents as well as clients, so the state comes from G_GetClientOrAgentState and not from
// ent->client. An entity with neither is a script error.
void GScr_SetWeaponRateScale(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  PlayerState* ps = G_GetClientOrAgentState(ent);
  if (!ps) {
    Scr_Error();
    return;
  }
  G_WeaponRateScale(ps) = Scr_GetFloat(0);
}

void GScr_SendClientTimedEffect(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (ent->s.eType != ET_PLAYER) {
    Scr_Error();
    return;
  }
  const int on = Scr_GetInt(0);
  // The duration is read only when there are exactly two arguments and is 0 otherwise. Arguments 1
  // and 2.5 send "P 1 2500".
  const int ms = Scr_GetNumParam() == 2 ? Scr_SecondsToMsTruncated(Scr_GetFloat(1)) : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%c %i %i", 'P', on, ms);
  SV_GameSendServerCommand(ent->s.clientNum, 1, text);
}

void GScr_OpenLUIMenu(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  const int index = G_FindConfigstringIndex(Scr_GetIString(0), G_CS_LOCALIZED_STRINGS, G_CS_LOCALIZED_STRING_COUNT,
                                            false, "LUI NOTIFY EVENT ERROR:");
  // Zero counts as not found, like a negative result. An index of 12 would be sent as "0 b 12".
  if (index <= 0) {
    Scr_Error();
    return;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%c %c %d", '0', 'b', index);
  SV_GameSendServerCommand(ent->s.clientNum, 1, text);
}

void GScr_GetProfileMappedValue(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const char* variable = CL_FindProfileMappedVariable(Scr_GetString(0));
  if (!variable) {
    Scr_Error();
    return;
  }
  uint32_t hash;
  unsigned long long parsed = 0;
  char* end = nullptr;
  // The mapped variable may be given as a hash in hexadecimal rather than by name. At least one
  // character must follow the prefix.
  if ((variable[0] == '0') && (variable[1] == 'x' || variable[1] == 'X') && variable[2]) {
    parsed = std::strtoull(variable + 2, &end, 16);
  }
  // `end` is still null if the text had no hexadecimal prefix, and points at a leftover character
  // if parsing stopped early. Either way the text is hashed as a name, so "0x12zz" is a name while
  // "0x12" is the hash 0x12.
  hash = end && !*end ? static_cast<uint32_t>(parsed) : Dvar_HashName(variable);
  const char* text = Dvar_GetValueTextByHash(hash);
  if (!text) {
    Scr_Error();
    return;
  }
  Scr_AddString(text);
}

void GScr_GetLocalProfileData(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // Entities other than number 0 get neither a value nor a script error.
  if (!ent || ent->s.number != 0) return;
  if (Scr_GetNumParam() < 1) {
    Scr_Error();
    return;
  }
  const bool indexed = Scr_GetNumParam() > 1;
  const int index = indexed ? Scr_GetInt(1) : -1;
  const GamerProfileValue v = GamerProfile_GetValue(CL_GetLocalClientControllerIndex(0), Scr_GetString(0), index);
  // The type decides which member of the value holds the data. Types 1, 3 and 4 are integers of
  // different widths and all reach the script as an int.
  switch (v.type) {
    case 0:
      Scr_Error();
      return;
    case 1:
    case 3:
    case 4: Scr_AddInt(v.intValue); return;
    case 2: Scr_AddBool(v.intValue != 0); return;
    case 5: Scr_AddFloat(v.floatValue); return;
    case 6: Scr_AddString(v.text); return;
    case 7:
      // A negative index would give the array's bytes, which are no text.
      if (!indexed || index < 0) {
        Scr_Error();
        return;
      }
      Scr_AddString(v.text);
      return;
    default: return;
  }
}

void GScr_SetLocalProfileData(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent || ent->s.number != 0) return;
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // The variable is looked up before the value is read, because its type decides how the remaining
  // arguments are interpreted.
  const int variable = GamerProfile_FindVariableIndex(name);
  if (variable < 0) {
    Scr_Error();
    return;
  }
  GamerProfileValue v{};
  v.type = GamerProfile_GetVariableType(variable);
  int index = -1;
  switch (v.type) {
    // Integers are narrowed to the variable's width without an error: type 1 turns 300 into 44,
    // and type 3 turns 40000 into -25536.
    case 1: v.intValue = static_cast<uint8_t>(Scr_GetInt(1)); break;
    case 2: v.intValue = Scr_GetInt(1) != 0; break;
    case 3: v.intValue = static_cast<int16_t>(Scr_GetInt(1)); break;
    case 4: v.intValue = Scr_GetInt(1); break;
    case 5: v.floatValue = Scr_GetFloat(1); break;
    case 6: v.text = Scr_GetString(1); break;
    case 7:
      // For type 7, argument 1 is the index and argument 2 the text, so one more argument is
      // needed than for the other types.
      if (Scr_GetNumParam() < 3) {
        Scr_Error();
        return;
      }
      index = Scr_GetInt(1);
      // A negative index would copy the whole array from the script's text.
      if (index < 0) {
        Scr_Error();
        return;
      }
      v.text = Scr_GetString(2);
      break;
    default: return;
  }
  GamerProfile_SetValue(CL_GetLocalClientControllerIndex(0), variable, index, &v);
}

void GScr_SetHudSlotIcon(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const int slot = HudSlotArg();
  if (slot < 0) return;
  const char* material = Scr_GetString(1);
  uint32_t index = 0;
  // "none" skips the lookup and stores index 0, which empties the slot.
  if (I_stricmp(material, "none") != 0) {
    const int found = G_FindConfigstringIndex(material, G_CS_MATERIALS, G_CS_MATERIAL_COUNT,
                                              G_GetLevel()->initializing != 0, "material");
    if (found <= 0) {
      Scr_Error();
      return;
    }
    index = static_cast<uint32_t>(found);
  }
  s_playerView.hudSlotIcons[ent->s.clientNum % MAX_GAME_CLIENTS][slot] = index;
}

void GScr_GetHudSlotIcon(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const int slot = HudSlotArg();
  if (slot < 0) return;
  const uint32_t index = G_GetHudSlotIcon(ent->s.clientNum, slot);
  // Indexes are relative to G_CS_MATERIALS. Both index 0 and an empty configstring are reported as
  // "none", the word the setter takes for an empty slot.
  const uint32_t name = index ? SV_GetConfigstringConst(G_CS_MATERIALS + static_cast<int>(index)) : 0;
  Scr_AddString(name && SL_ConvertToString(name)[0] ? SL_ConvertToString(name) : "none");
}

// With any number of arguments other than one, the index is 0 but the flag is still set, which
// differs from the cleared state. The index is stored in a single byte, so only values up to 255
// survive.
void GScr_SetStateNameIndex(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  int slot = 0;
  if (Scr_GetNumParam() == 1) {
    slot = G_FindConfigstringIndex(Scr_GetString(0), G_CS_ENTITY_STATE_NAMES, G_CS_ENTITY_STATE_NAME_COUNT,
                                   G_GetLevel()->initializing != 0, "entity state name");
    // The error returns before the flag or the byte is written, so a failed lookup leaves the
    // entity as it was.
    if (slot <= 0) {
      Scr_Error();
      return;
    }
  }
  *G_EntityFlagsWord(ent) |= static_cast<int32_t>(kEntityFlagNameIndex);
  *G_StateNameIndexByte(ent) = static_cast<uint8_t>(slot);
}

// Resets the flag and the index together, so no old index stays behind for a later reader.
void GScr_ClearStateNameIndex(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  *G_EntityFlagsWord(ent) &= ~static_cast<int32_t>(kEntityFlagNameIndex);
  *G_StateNameIndexByte(ent) = 0;
}
