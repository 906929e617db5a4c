// The HUD's short action prompts: the use prompt for what the player looks at, the mantle and
// manual-detonation prompts and the messages that say why an action was refused. Each names
// the key bound to its command inside a localized sentence.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_cursor_hint.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_helpers.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "cgame/view/cg_view_services.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_draw2d.h"
#include "client/cl_keys.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int32_t kHintFadeMs = 100;
// The value CG_ResetPrompts stores when no entity goes with the hint. Zero cannot serve for this,
// since it is an ordinary entity number.
constexpr int32_t kEntityNone = 2047;
constexpr int kHintWeapon = 5;
constexpr uint32_t kEntityTypeItem = 3, kEntityTypeMissile = 4;
constexpr uint32_t kWeaponClassTurret = 8, kWeaponClassThrowingKnife = 9;
// Exclusive upper bound for a hint type used directly as an icon entry: 4 fixed entries plus 256
// weapon indices, so 259 is the last one CG_DrawUsePrompt passes on.
constexpr int kCursorHintIconCount = 4 + 256;

// What a prompt must remember between frames for one local client. The hint is a copy, so it can
// linger after the player state has stopped reporting it, and the blocked message keeps the time
// it began.
struct CgPrompts {
  UseHintState hint;
  int32_t hintEntity;  // as captured with the hint
  BlockedActionMessage blocked;
  int32_t detonateEndTime;
  int32_t spectatorCamera;  // the player state's 16-bit camera value, not named in it yet
};
CgPrompts s_prompts[CG_MAX_LOCAL_CLIENTS];

// Null for an index out of range. The functions below rely on this as their only range check on
// the client, so each tests the result before touching the record.
CgPrompts* Prompts(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_prompts[localClient] : nullptr;
}

// The predicted state rather than a stored copy, so prompts follow the player's own input at once.
// Null when the client has no globals.
const PlayerState* Ps(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->localPredictedState : nullptr;
}

// The localized sentence with the key text of the command at its first "&&".
const char* KeyPrompt(int localClient, const char* key, const char* command) {
  char keyText[CG_KEY_TEXT_SIZE];
  // The return value is not looked at, so the sentence is built whether or not a key is bound.
  // SpectatorLine and CG_GetUseHintText are the variants that put in a substitute text.
  UI_GetKeyBindingText(localClient, command, keyText, sizeof(keyText));
  return Loc_FormatWithString(Loc_TranslateOrCopy(key), keyText);
}

void DrawCentred(int localClient, const CgOwnerDrawItem* item, const char* text, const float* color) {
  // The item's x is the centre of the text, not its left edge. Half the width is rounded to a
  // whole number: a width of 101 gives floor(51.0) = 51, so an item at 320 starts its text at 269.
  const float x = item->x - std::floor(CG_HudTextWidth(item, text) * 0.5f + 0.5f);
  CG_HudDrawText(localClient, item, text, x, item->y, color);
}

// Looks the entity up again by number on every call instead of keeping a pointer, because the hint
// may outlive the frame it was captured in. Callers must handle null.
const ClientEntity* HintedEntity(int localClient) {
  const CgPrompts* p = Prompts(localClient);
  return p ? CG_GetClientEntity(localClient, p->hintEntity) : nullptr;
}

// The cursor hint of the predicted player state; only read here.
PlayerHint StateHint(int localClient) {
  // No null test here: the caller must already know that the client's globals exist, as
  // CG_CaptureUseHint checks first.
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return BG_PlayerHint(&cgs->localPredictedState);
}

}  // namespace

// Entries 3 and 4 are the media's health and friendly icons; from 5 on, 4 + weapon index is that
// weapon's HUD icon. Weapon index 0 (none) would share entry 4, which stays the friendly icon.
const Material* CG_GetCursorHintIcon(int entry) {
  const CgMedia* m = CG_GetMedia();
  if (entry == HINT_HEALTH) return m ? m->hints[0] : nullptr;
  if (entry == HINT_FRIENDLY) return m ? m->hints[1] : nullptr;
  // The cast to unsigned also rejects a negative difference. Entry 9 means weapon index 5, and an
  // index at or past the number of weapons has no icon.
  if (entry <= HINT_FRIENDLY || static_cast<uint32_t>(entry - 4) >= BG_GetNumWeapons()) return nullptr;
  int ratio = 0;
  return BG_GetWeaponHudIcon(static_cast<WeaponValue>(entry - 4), false, &ratio);
}

// Points into the stored record, so writes through it change what the next draw shows. Null for a
// client out of range.
UseHintState* CG_GetUseHintState(int localClient) { return Prompts(localClient) ? &Prompts(localClient)->hint : nullptr; }
BlockedActionMessage* CG_GetBlockedActionMessage(int localClient) {
  return Prompts(localClient) ? &Prompts(localClient)->blocked : nullptr;
}

void CG_ResetPrompts(int localClient) {
  if (CgPrompts* p = Prompts(localClient)) {
    *p = {};
    // Clearing to zero would make the record name entity 0, so the none value has to be put in
    // after the clear.
    p->hintEntity = kEntityNone;
  }
}

void CG_SetBlockedActionMessage(int localClient, int id, WeaponValue weapon, int32_t time) {
  CgPrompts* p = Prompts(localClient);
  if (!p) return;
  // The weapon is updated before the early return, so a repeated refusal with another weapon can
  // change the wording without restarting the fade. The timer restarts for a new id, or for the
  // same id once CG_DrawBlockedActionMessage has expired it to 0.
  p->blocked.weapon = weapon;
  if (p->blocked.id == id) return;
  p->blocked.id = id;
  p->blocked.startTime = time;
}

void CG_ExtendDetonatePrompt(int localClient, int32_t endTime) {
  CgPrompts* p = Prompts(localClient);
  // The end time only moves later. With an end of 5000 stored, a request for 4000 changes nothing,
  // so overlapping requests cannot cut each other short.
  if (p && endTime > p->detonateEndTime) p->detonateEndTime = endTime;
}

// Picks the command whose key a prompt should name. With nothing bound it falls back to the first
// command, so the caller still has a name to look up; the array therefore needs at least one entry
// even when count is 0.
const char* CG_FirstBoundCommand(int localClient, const char* const* commands, int count) {
  if (count < 1) return commands[0];
  char keyText[CG_KEY_TEXT_SIZE];
  for (int i = 0; i < count; i++) {
    if (UI_GetKeyBindingText(localClient, commands[i], keyText, sizeof(keyText))) return commands[i];
  }
  return commands[0];
}

void CG_CaptureUseHint(int localClient) {
  CgPrompts* p = Prompts(localClient);
  // The globals must be tested before StateHint, which dereferences them.
  if (!p || !CG_GetLocalClientGlobals(localClient) || CG_IsThirdPersonFlagSet(localClient)) return;
  const PlayerHint state = StateHint(localClient);
  // No hint now does not erase the old one: the stored copy stays, and the prompt can linger and
  // fade from its last start time.
  if (state.type == 0) return;
  UseHintState& h = p->hint;
  // Restamped on each capture, and CG_DrawUsePrompt captures on every draw. While the player keeps
  // the hint the start time follows the clock, so the linger time counts from the last frame that
  // had a hint.
  h.startTime = CG_HudTime(localClient);
  h.hintType = state.type;
  h.lingerTime = Dvar_GetInt(g_cgDvars.hudUsePromptLingerTime);
  // Outside input: an index past the hint strings reads as none when the text is asked.
  h.hintStrings[0] = static_cast<int32_t>(state.string);
  h.hintStrings[1] = static_cast<int32_t>(state.value0);
  h.hintStrings[2] = static_cast<int32_t>(state.value1);
  h.dual = state.flag != 0;
  p->hintEntity = state.entity;
  const ClientEntity* cent = HintedEntity(localClient);
  // The type is stored with the hint, so the wording does not change if the entity goes away while
  // the prompt lingers. An entity that is absent or not valid counts as an item, which keeps it
  // out of the throw-back case in CG_GetWeaponPickupPrompt.
  h.entityType = cent && (cent->flags & CG_CENT_VALID) ? cent->currentState.eType : kEntityTypeItem;
}

// Turns a hint-string index into finished text in three steps: localize the configstring, put the
// use key into it, then replace any key bindings named inside. The output is emptied first, so
// each early return leaves an empty string that callers can test.
void CG_GetUseHintText(int localClient, int index, char* out) {
  out[0] = 0;
  // Only the hint-string range: an index from the player state is outside input.
  if (index <= 0 || index >= CG_HINT_STRING_COUNT) return;
  const char* text = CL_ConfigstringText(CG_HINT_STRING_FIRST_CS + index);
  if (!text || !text[0]) return;
  char keyText[CG_KEY_TEXT_SIZE];
  // With no key bound to use, a localized word takes the place of the key so the sentence still
  // reads whole.
  if (!UI_GetKeyBindingText(localClient, "+activate", keyText, sizeof(keyText))) {
    I_strncpy(keyText, Loc_TranslateOrCopy("KEY_USE"), sizeof(keyText));
  }
  const char* localized = Loc_LocalizeTextMessage(text, "Hint String", 0);
  // Text that has no localized form is used as it stands rather than dropped.
  const char* filled = Loc_FormatWithString(localized ? localized : text, keyText);
  UI_ReplaceKeyBindings(localClient, filled, out, CG_PROMPT_LINE_SIZE);
}

// Gives its result in two parts: the returned sentence with the key, and the weapon's name in
// nameLine. The name is emptied first and stays empty for a throw-back prompt, which tells the
// caller that there is only one line.
const char* CG_GetWeaponPickupPrompt(int localClient, char* nameLine) {
  nameLine[0] = 0;
  const CgPrompts* p = Prompts(localClient);
  const ClientEntity* cent = HintedEntity(localClient);
  const PlayerState* ps = Ps(localClient);
  if (!p || !cent || !ps) return "";
  const WeaponValue w = cent->currentState.weapon;
  char display[CG_PROMPT_LINE_SIZE];
  CG_GetWeaponDisplayName(w, false, display, sizeof(display));
  // A non-zero inventory type never gets the swap wording, since the count of primary weapons has
  // no bearing on it. A live missile asks to be thrown back with the frag key, except for the
  // throwing-knife class, which is picked up like the rest.
  if (BG_GetWeaponInventoryType(w, false) != 0) {
    if (static_cast<uint32_t>(p->hint.entityType) == kEntityTypeMissile &&
        BG_GetWeaponClass(w, false) != kWeaponClassThrowingKnife) {
      return KeyPrompt(localClient, "PLATFORM_THROWBACKGRENADE", "+frag");
    }
    I_strncpy(nameLine, display, CG_PROMPT_LINE_SIZE);
    return KeyPrompt(localClient, "PLATFORM_PICKUPNEWWEAPON", "+activate");
  }
  // With two primary weapons already carried, taking another one means giving one up, so the
  // sentence says swap instead of pick up.
  const bool two = BG_CountPrimaryWeapons(ps) >= 2;
  const char* key = CL_IsGamepadEnabled(localClient) ? (two ? "PLATFORM_SWAPWEAPONSGAMEPAD" : "PLATFORM_PICKUPNEWWEAPONGAMEPAD")
                                          : (two ? "PLATFORM_SWAPWEAPONS" : "PLATFORM_PICKUPNEWWEAPON");
  // The dual flag comes from the captured hint, not from the entity, and puts the localized word
  // for dual and a space before the name.
  if (p->hint.dual) {
    I_strncpy(nameLine, Loc_TranslateOrCopy("LUA_MP_COMMON_DUAL"), CG_PROMPT_LINE_SIZE);
    I_strncat(nameLine, CG_PROMPT_LINE_SIZE, " ");
    I_strncat(nameLine, CG_PROMPT_LINE_SIZE, display);
  } else {
    I_strncpy(nameLine, display, CG_PROMPT_LINE_SIZE);
  }
  return KeyPrompt(localClient, key, "+activate");
}

void CG_DrawUsePrompt(int localClient, const CgOwnerDrawItem* item) {
  CgPrompts* p = Prompts(localClient);
  const int mode = Dvar_GetInt(g_cgDvars.hudUsePromptAnimation);
  if (!p || mode == 0) return;
  // Must come before the fade is worked out, because it refreshes the start time. Mode 0 returns
  // earlier and so captures nothing.
  CG_CaptureUseHint(localClient);
  UseHintState& h = p->hint;
  const int32_t now = CG_HudTime(localClient);
  const float f = CG_FadeInFraction(now, h.startTime, h.lingerTime, kHintFadeMs);
  float color[4] = {item->color[0], item->color[1], item->color[2], f * item->color[3]};
  // Once fully faded, the hint type is cleared, so the stored hint ends here. A later capture sets
  // it again.
  if (color[3] <= 0.0f) {
    h.hintType = 0;
    return;
  }
  const float t = static_cast<float>(now);
  // Extra size in the item's units. Mode 1 swings between 0 and 10 with the sine of the time; mode
  // 2 follows the start time's place within its second, so a start of 12345 gives 345 / 100 =
  // 3.45. Mode 3 leaves the size alone and pulses the opacity between 0 and full.
  float g = 0.0f;
  if (mode == 1) g = 10.0f * (0.5f + 0.5f * std::sin(t / 150.0f));
  if (mode == 2) g = static_cast<float>(h.startTime % 1000) / 100.0f;
  if (mode == 3) color[3] *= 0.5f + 0.5f * std::sin(t / 150.0f);
  const float g2 = mode == 1 || mode == 2 ? g * 0.5f : 0.0f;
  char lines[3][CG_PROMPT_LINE_SIZE] = {};
  const Material* icon = nullptr;
  float wf = 1.0f, hf = 1.0f, offset = 0.0f;
  if (h.hintType == HINT_NOICON || h.hintType == HINT_ACTIVATE) {
    // These two types have no icon, so without a first string there is nothing to show, even if
    // the other strings are set.
    if (!h.hintStrings[0]) return;
    CG_GetUseHintText(localClient, h.hintStrings[0], lines[0]);
    if (!lines[0][0]) return;
    for (int i = 1; i < 3; i++) {
      if (h.hintStrings[i]) CG_GetUseHintText(localClient, h.hintStrings[i], lines[i]);
    }
    const float lineHeight = CG_HudTextHeight(item);
    for (int i = 0; i < 3; i++) {
      if (!lines[i][0]) continue;
      CG_HudDrawText(localClient, item, lines[i], item->x - (CG_HudTextWidth(item, lines[i]) + g) * 0.5f,
                     item->y + static_cast<float>(i) * lineHeight, color);
    }
    return;
  }
  if (h.hintType == kHintWeapon) {
    const ClientEntity* cent = HintedEntity(localClient);
    const WeaponValue w = cent ? cent->currentState.weapon : 0;
    // The weapon's index is shifted by 4 to reach its entry in the icon numbering, past the fixed
    // hint types. Without an icon the whole prompt is dropped, text included.
    icon = CG_GetCursorHintIcon(4 + static_cast<int>(BG_GetWeaponIndex(w)));
    if (!icon) return;
    int aspect = 0;
    BG_GetWeaponHudIcon(w, false, &aspect);
    // The icon's shape class scales the item's box. For a 40 by 40 item, 0 keeps 40 by 40, 1 gives
    // 80 by 40 and any other value 80 by 20.
    if (aspect != 0) {
      wf = 2.0f;
      hf = aspect == 1 ? 1.0f : 0.5f;
      offset = -item->w * 0.5f;
    }
    // A turret is used rather than picked up, so it takes the hint string and not the pickup
    // sentence.
    if (BG_GetWeaponClass(w, false) == kWeaponClassTurret) {
      if (h.hintStrings[0]) CG_GetUseHintText(localClient, h.hintStrings[0], lines[0]);
    } else {
      // One call fills both lines: the returned sentence is copied into the first while the
      // weapon's name is written straight into the second.
      I_strncpy(lines[0], CG_GetWeaponPickupPrompt(localClient, lines[1]), CG_PROMPT_LINE_SIZE);
    }
  } else {
    // Here the hint type itself is the icon entry. The type comes from the player state, so it is
    // held to 1..259 before the lookup.
    icon = h.hintType > 0 && h.hintType < kCursorHintIconCount ? CG_GetCursorHintIcon(h.hintType) : nullptr;
    if (!icon) return;
    if (h.hintStrings[0]) {
      CG_GetUseHintText(localClient, h.hintStrings[0], lines[0]);
      if (h.hintStrings[1]) CG_GetUseHintText(localClient, h.hintStrings[1], lines[1]);
    } else if (h.hintType == HINT_HEALTH) {
      I_strncpy(lines[0], KeyPrompt(localClient, "PLATFORM_PICKUPHEALTH", "+activate"), CG_PROMPT_LINE_SIZE);
    }
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  const float W = item->w * wf + g, H = item->h * hf + g;
  auto drawIcon = [&](float x, float y) {
    CL_DrawStretchPic(mapping, x, y, W, H, item->horzAlign, item->vertAlign, 0, 0, 1, 1, color, icon);
  };
  if (!lines[0][0]) {
    drawIcon(item->x - (item->w + g2 + offset) * 0.5f, item->y);
  } else if (lines[1][0] && Dvar_GetBool(g_cgDvars.hudUsePromptJoinLines)) {
    char joined[CG_PROMPT_LINE_SIZE];
    // Nothing is put between the two parts, and a right-to-left language swaps them so that the
    // sentence and the name keep their reading order.
    const bool rtl = Loc_IsRightToLeft();
    I_strncpy(joined, rtl ? lines[1] : lines[0], sizeof(joined));
    I_strncat(joined, sizeof(joined), rtl ? lines[0] : lines[1]);
    CG_HudDrawText(localClient, item, joined, item->x - CG_HudTextWidth(item, joined) * 0.5f, item->y, color);
    drawIcon(item->x - W * 0.5f, item->y);
  } else {
    // Text and icon are centred as one group. With x at 320, an icon 40 wide and text 100 wide,
    // the text starts at 320 - 70 = 250 and the icon at 350, ending at 390.
    const float width1 = CG_HudTextWidth(item, lines[0]);
    const float x0 = item->x - (W + width1) * 0.5f;
    CG_HudDrawText(localClient, item, lines[0], x0, item->y, color);
    // Raises the icon so that its middle, before any growth, lies half a text height above the
    // text's y. With y 200, icon height 40 and text height 20, the top is 170 and the middle 190.
    const float y = item->y - (item->h * hf + CG_HudTextHeight(item)) * 0.5f;
    drawIcon(x0 + width1, y);
    if (h.dual) drawIcon(x0 + width1 + W, y);
  }
}

void CG_DrawMantlePrompt(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || !Dvar_GetBool(g_cgDvars.hudMantlePrompt)) return;
  const int32_t bits = ps->mantleState.mantleFlags;
  // Either bit brings up the prompt. When both are set, 0x200 decides the wording and the jump
  // sentence is used.
  if (!(bits & (0x10 | 0x200))) return;
  const char* text =
      KeyPrompt(localClient, (bits & 0x200) ? "PLATFORM_MANTLE_IF_JUMP" : "PLATFORM_MANTLE", "+gostand");
  CG_HudDrawText(localClient, item, text, item->x - CG_HudTextWidth(item, text) * 0.5f,
                 item->y + CG_HudTextHeight(item) * 0.5f, item->color);
}

namespace {

// A thrown offhand that waits for its detonation: the hand holds or has thrown it, the weapon is
// carried with a placed device of it, and the weapon detonates on the button.
bool OffhandAwaitsDetonation(const PlayerState& ps) {
  const uint32_t state = ps.hands[0].weaponState;
  if (state != WEAPON_OFFHAND_HOLD && state != WEAPON_OFFHAND) return false;
  const WeaponValue offhand = ps.offHandWeapon;
  // With no offhand weapon the record lookup is skipped, and the null record then makes the answer
  // false.
  const PlayerWeaponRecord* record = offhand ? BG_GetPlayerWeaponState(&ps, offhand) : nullptr;
  return record && record->placedDevice && BG_GetWeaponBoolField(offhand, false, WEAPON_KEY_DETONATE);
}

}  // namespace

void CG_DrawDetonatePrompt(int localClient, const CgOwnerDrawItem* item) {
  const CgPrompts* p = Prompts(localClient);
  const PlayerState* ps = Ps(localClient);
  if (!p || !ps || !Dvar_GetBool(g_cgDvars.hudDetonatePrompt)) return;
  // Two independent reasons keep the prompt up: the timed window set by CG_ExtendDetonatePrompt,
  // whose last millisecond still counts, or an offhand weapon waiting for the button. It is hidden
  // only when both fail.
  if (CG_HudTime(localClient) > p->detonateEndTime && !OffhandAwaitsDetonation(*ps)) return;
  static const float kWhite[4] = {1, 1, 1, 1};
  DrawCentred(localClient, item, KeyPrompt(localClient, "MP_MANUAL_DETONATE_GRENADE", "+activate"), kWhite);
}

void CG_DrawBlockedActionMessage(int localClient, const CgOwnerDrawItem* item) {
  CgPrompts* p = Prompts(localClient);
  if (!p) return;
  BlockedActionMessage& m = p->blocked;
  const int32_t now = CG_HudTime(localClient);
  const int32_t shown = Dvar_GetInt(g_cgDvars.hudBlockedMessageTime);
  // Added in 64 bits, so a large start or display time cannot overflow. Clearing the id both hides
  // the message and lets the same refusal start a fresh timer in CG_SetBlockedActionMessage.
  if (static_cast<int64_t>(m.startTime) + shown < now) m.id = 0;
  if (m.id < 1 || m.id > CG_BLOCKED_ACTION_COUNT) return;
  // Row order is the message id minus 1, so id 3 reads the stand message. The second column is the
  // wording for a weapon with a stance restriction, and only the three stance refusals have one; a
  // new message needs its row and the count raised together.
  static const char* const kKeys[CG_BLOCKED_ACTION_COUNT][2] = {
      {"WEAPON_NO_AMMO", nullptr},
      {"WEAPON_NO_FRAG_GRENADE", nullptr},
      {"GAME_STAND_BLOCKED", "GAME_STAND_BLOCKED_WEAPON"},
      {"GAME_CROUCH_BLOCKED", "GAME_CROUCH_BLOCKED_WEAPON"},
      {"CGAME_PRONE_BLOCKED", "CGAME_PRONE_BLOCKED_WEAPON"},
      {"WEAPON_TARGET_TOO_CLOSE", nullptr},
      {"WEAPON_LOCKON_REQUIRED", nullptr},
      {"WEAPON_TARGET_NOT_ENOUGH_CLEARANCE", nullptr},
      {"WEAPON_NO_SPECIAL_GRENADE", nullptr},
      {"WEAPON_EQUIPMENT_DISABLED_BY_EMP", nullptr},
      {"WEAPON_CANT_PLANT_EQUIPMENT", nullptr},
  };
  const char* const* row = kKeys[m.id - 1];
  const char* key = row[1] && BG_WeaponHasStanceRestriction(m.weapon) ? row[1] : row[0];
  // Ids 2 and 9, the two grenade messages, go through the other localizing call.
  const char* text = m.id == 2 || m.id == 9 ? UI_SafeLocalizeTextMessage(key) : Loc_TranslateOrCopy(key);
  const float elapsed = static_cast<float>(now - m.startTime);
  const float half = static_cast<float>(shown) * 0.5f;
  float color[4] = {item->color[0], item->color[1], item->color[2], 0.0f};
  // The fade-in setting is at least 1; a zero display time shows the message at full strength.
  if (elapsed <= half) {
    color[3] = elapsed / static_cast<float>(Dvar_GetInt(g_cgDvars.hudBlockedMessageFadeIn) > 0 ? Dvar_GetInt(g_cgDvars.hudBlockedMessageFadeIn) : 1);
  } else {
    color[3] = half > 0.0f ? 1.0f - (elapsed - half) / half : 1.0f;
  }
  DrawCentred(localClient, item, text, color);
}

namespace {

constexpr int32_t kEFlagsNoZoomPrompt = 0x800 | 0x1000 | 0x2000;
constexpr uint32_t kWeaponFlagHoldingBreath = 0x4;
constexpr uint32_t kButtonHoldBreath = 0x2000;
constexpr uint32_t kStatusFollowing = 0x4000;
const float kPromptWhite[4] = {1, 1, 1, 1};

bool AltWeapon(const PlayerState* ps) { return (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0; }

}  // namespace

void CG_DrawChangeZoomPrompt(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  // The fraction must be exactly 1, so the prompt waits until the weapon is fully raised to the
  // eye and goes as soon as it starts to lower.
  if (!ps || (ps->eFlags & kEFlagsNoZoomPrompt) || !ps->weapon || ps->adsFraction != 1.0f) return;
  if (!BG_WeaponCanChangeZoom(ps->weapon, AltWeapon(ps))) return;
  DrawCentred(localClient, item, KeyPrompt(localClient, "PLATFORM_CHANGE_ZOOM", "+changezoom"), kPromptWhite);
}

void CG_DrawHoldBreathPrompt(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || !Dvar_GetBool(g_cgDvars.hudHoldBreathPrompt) || (ps->weapFlags & kWeaponFlagHoldingBreath)) return;
  if (ps->adsFraction != 1.0f || !BG_WeaponCanHoldBreath(ps) || BG_IsHoldingBreath(ps)) return;
  UserCmd cmd{};
  // Looks at the newest command as well as the player state, so the prompt goes as soon as the
  // button is pressed. If the command cannot be read, the prompt is still drawn.
  if (CL_GetUserCmd(localClient, CL_LatestUserCmdNumber(localClient), &cmd) && (cmd.buttons & kButtonHoldBreath)) {
    return;
  }
  DrawCentred(localClient, item, KeyPrompt(localClient, "PLATFORM_HOLD_BREATH", "+holdbreath"), kPromptWhite);
}

void CG_DrawThermalTogglePrompt(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || !ps->weapon || ps->adsFraction != 1.0f) return;
  // The field is named by its byte offset in WeaponDef, so this follows the struct's layout. The
  // scope must be thermal, its toggle active and the weapon able to switch before the key is
  // offered.
  if (!BG_GetWeaponBoolField(ps->weapon, AltWeapon(ps), offsetof(WeaponDef, thermalScope))) return;
  if (!BG_IsWeaponScopeToggleActive(ps->weapon, ps) || !BG_WeaponHasThermalSwitch(ps->weapon, AltWeapon(ps))) return;
  DrawCentred(localClient, item, KeyPrompt(localClient, "PLATFORM_THERMAL_TOGGLE", "+melee"), kPromptWhite);
}

void CG_DrawFollowingPlayerName(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || !(ps->statusFlags & kStatusFollowing)) return;
  char name[CG_FOLLOWED_NAME_SIZE];
  char clan[16];
  // A failed lookup and an empty name are treated alike and show a question mark, so the title
  // never stands above a blank line. The clan tag is fetched with the name but not drawn.
  if (!CL_GetPlayerNameAndClanTagDefault(localClient, ps->clientNum, name, sizeof(name), clan, sizeof(clan)) ||
      !name[0]) {
    I_strncpy(name, "?", sizeof(name));
  }
  const char* title = Loc_LocalizeTextMessage("CGAME_FOLLOWING\x1f", "spectator follow string", 0);
  CG_HudDrawTextInRect(localClient, item, title ? title : "", item->x, item->y, item->color);
  CG_HudDrawTextInRect(localClient, item, name, item->x, item->y + CG_HudTextHeight(item), item->color);
}

namespace {

constexpr uint32_t kFocusNoSpectatorPrompts = 0x10 | 0x40;
constexpr uint32_t kStatusSpectatorCamera = 0x10000 | 0x20000 | 0x40000;
constexpr uint32_t kStatusFollowStop = 0x20000;
constexpr uint32_t kMoveFlagNoSpectatorPrompts = 0x800;
constexpr uint32_t kSpectatorViewModeHash = 0x64B2BAC4;
constexpr uint32_t kMatchSpectatorRestrictedHash = 0x25DB28BE;

// The key text of the command in the localized sentence; the unbound text when none is bound.
const char* SpectatorLine(int localClient, const char* key, const char* command) {
  char keyText[CG_KEY_TEXT_SIZE] = "";
  // An empty command skips the lookup and leaves the key text empty. The gamepad prompts use this.
  if (command[0] && !UI_GetKeyBindingText(localClient, command, keyText, sizeof(keyText))) {
    I_strncpy(keyText, Loc_TranslateOrCopy("KEY_UNBOUND"), sizeof(keyText));
  }
  return Loc_FormatWithString(Loc_TranslateOrCopy(key), keyText);
}

}  // namespace

void CG_SetSpectatorCameraValue(int localClient, int32_t value) {
  if (CgPrompts* p = Prompts(localClient)) p->spectatorCamera = value;
}

void CG_DrawSpectatorCameraPrompts(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  const CgPrompts* p = Prompts(localClient);
  if (!ps || !p || !Dvar_GetBool(g_cgDvars.hudSpectatorPrompts)) return;
  // At least one of the three spectator status bits must be set, and none of the focus bits may
  // hold the keys.
  if (CL_HasKeyFocus(localClient, kFocusNoSpectatorPrompts) || !(ps->statusFlags & kStatusSpectatorCamera)) return;
  if ((ps->moveFlags & kMoveFlagNoSpectatorPrompts) || CG_IsLeagueSpectator(localClient)) return;
  const bool pad = CL_IsGamepadEnabled(localClient);
  static const char* const kSwitch[] = {"+melee", "+melee_breath", "+melee_zoom"};
  // If none of the three commands is bound, the first one comes back and SpectatorLine shows the
  // unbound text for it.
  const char* switchCommand = pad ? "" : CG_FirstBoundCommand(localClient, kSwitch, 3);
  const char* firstPerson = pad ? "PLATFORM_FIRSTPERSON_GAMEPAD" : "PLATFORM_FIRSTPERSON";
  const char* thirdPerson = pad ? "PLATFORM_THIRDPERSON_GAMEPAD" : "PLATFORM_THIRDPERSON";
  const char* followStop = pad ? "PLATFORM_FOLLOWSTOP_GAMEPAD" : "PLATFORM_FOLLOWSTOP";
  const int viewMode = Dvar_GetIntByHash(kSpectatorViewModeHash);
  const bool third = CG_IsThirdPersonFlagSet(localClient);
  char lines[2][CG_PROMPT_LINE_SIZE] = {};
  int count = 0;
  // A positive camera value in view mode 0 takes this branch before the restriction setting is
  // looked at, so its two lines appear even in a restricted match.
  if (viewMode == 0 && p->spectatorCamera > 0) {
    I_strncpy(lines[count++], SpectatorLine(localClient, firstPerson, switchCommand), CG_PROMPT_LINE_SIZE);
    if (pad) {
      I_strncpy(lines[count++], Loc_TranslateOrCopy("PLATFORM_LOWER_RAISE_CAM_GAMEPAD"), CG_PROMPT_LINE_SIZE);
    } else {
      char left[CG_KEY_TEXT_SIZE], right[CG_KEY_TEXT_SIZE];
      UI_GetKeyBindingText(localClient, "+leanleft", left, sizeof(left));
      UI_GetKeyBindingText(localClient, "+leanright", right, sizeof(right));
      const LocParams params{2, {left, right}};
      Loc_SubstituteParams(Loc_TranslateOrCopy("PLATFORM_LOWER_RAISE_CAM"), &params, lines[count++],
                           CG_PROMPT_LINE_SIZE);
    }
  } else if (Dvar_GetBoolByHash(kMatchSpectatorRestrictedHash) || viewMode != 0) {
    return;
  } else {
    // The line offers the view the player is not in. From first person that is third person; from
    // third person it is first person, or leaving the followed player when the follow-stop bit is
    // set.
    const char* key = (ps->statusFlags & kStatusFollowStop) ? (third ? followStop : thirdPerson)
                                                            : (third ? firstPerson : thirdPerson);
    I_strncpy(lines[count++], SpectatorLine(localClient, key, switchCommand), CG_PROMPT_LINE_SIZE);
  }
  float y = item->y;
  for (int i = 0; i < count; i++) {
    // Each line moves the next one down by the height it really took, so a text with line breaks
    // does not overlap the one after it.
    y += CG_HudDrawTextInRect(localClient, item, lines[i], item->x - CG_HudTextWidth(item, lines[i]) * 0.5f, y,
                              item->color);
  }
}
