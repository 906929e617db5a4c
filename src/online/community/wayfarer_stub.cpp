/*
 * Keeps account-linking state for each controller and answers the menus' questions from it without
 * contacting a service. The two start functions check the player's texts, store them as a creation
 * or a link and note which task is wanted; nothing here carries that task out. Most functions
 * reach their slot through Wayfarer_State, whose null for a bad controller becomes a false, zero
 * or ignored call. The platform records are the exception: they are read from controller 0's slot.
 */
#include "online/community/wayfarer.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/math/math_random.h"
#include "core/text/q_string.h"
#include "online/platform/live_user.h"

namespace {

WayfarerState s_wayfarer[WAYFARER_MAX_CONTROLLERS];

constexpr int kAccountDigits = 7;

bool Enabled() {
  // The setting is the service's own; until it is registered the popups are allowed.
  const Dvar* dvar = Dvar_FindByHash(WAYFARER_DVAR_POPUPS_ENABLED);
  return !dvar || Dvar_GetBoolByHash(WAYFARER_DVAR_POPUPS_ENABLED);
}

// Popup questions search ignoring case, while Wayfarer_FindVRXAccount wants the exact spelling.
// The loop is bounded by the array as well as by the stored count.
const qvAccountId* FindLinked(const WayfarerState& s, bool ignoreCase) {
  for (int i = 0; i < s.linkedCount && i < WAYFARER_MAX_LINKED_ACCOUNTS; i++) {
    const char* type = s.linked[i].type;
    if (ignoreCase ? I_stricmp(type, WAYFARER_VRX_PLATFORM) == 0 : strcmp(type, WAYFARER_VRX_PLATFORM) == 0) {
      return &s.linked[i];
    }
  }
  return nullptr;
}

// Takes no controller, since the records come from slot 0. An index past the stored count gives
// null even where the array has room.
const WayfarerPlatformRecord* Platform(int index) {
  const WayfarerState& s = s_wayfarer[0];
  if (index < 0 || index >= s.platformCount || index >= WAYFARER_MAX_PLATFORMS) return nullptr;
  return &s.platforms[index];
}

// A text into its field; false (the field untouched) when it does not fit.
bool Keep(char* field, int size, const char* text) {
  // Equal length is refused too, because the terminator needs the last byte.
  if (!text || static_cast<int>(strlen(text)) >= size) return false;
  memcpy(field, text, strlen(text) + 1);
  return true;
}

const char* Translated(const char* key, const LocParams& params) {
  // One buffer serves the last-played, time-played and numbered-platform texts, so each call
  // overwrites the text returned before it.
  static char s_text[256];
  const char* text = Loc_Translate(key);
  Loc_SubstituteParams(text ? text : key, &params, s_text, sizeof(s_text));
  return s_text;
}

const char* LastPlayedText(int64_t time) {
  if (time == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_NEVER_PLAYED");
  const time_t t = static_cast<time_t>(time);
  tm local = {};
  localtime_r(&t, &local);
  char parts[5][12];
  // tm_mon starts at 0 and tm_year at 1900, hence the two additions. Minutes are padded to two
  // digits and hours are not: five past eight gives 8 and 05.
  snprintf(parts[0], sizeof(parts[0]), "%d", local.tm_mon + 1);
  snprintf(parts[1], sizeof(parts[1]), "%d", local.tm_mday);
  snprintf(parts[2], sizeof(parts[2]), "%04d", local.tm_year + 1900);
  snprintf(parts[3], sizeof(parts[3]), "%d", local.tm_hour);
  snprintf(parts[4], sizeof(parts[4]), "%02d", local.tm_min);
  return Translated("LUA_MENU_WAYFARER_LAST_PLAYED", {5, {parts[0], parts[1], parts[2], parts[3], parts[4]}});
}

// 200000 seconds split into 2 days, 7 hours, 33 minutes and 20 seconds.
const char* TimePlayedText(uint32_t seconds) {
  char parts[4][12];
  snprintf(parts[0], sizeof(parts[0]), "%u", seconds / 86400);
  snprintf(parts[1], sizeof(parts[1]), "%u", seconds / 3600 % 24);
  snprintf(parts[2], sizeof(parts[2]), "%u", seconds / 60 % 60);
  snprintf(parts[3], sizeof(parts[3]), "%u", seconds % 60);
  return Translated("LUA_MENU_WAYFARER_TIME_PLAYED", {4, {parts[0], parts[1], parts[2], parts[3]}});
}

}  // namespace

WayfarerState* Wayfarer_State(int controller) {
  return controller >= 0 && controller < WAYFARER_MAX_CONTROLLERS ? &s_wayfarer[controller] : nullptr;
}

void Wayfarer_ResetState() {
  // Value-initialises each slot, which also drops stored forms and pending tasks.
  for (WayfarerState& s : s_wayfarer) s = {};
}

uint64_t Wayfarer_GetLinkedAccountId(int controller) {
  qvAccountId account;
  return Wayfarer_FindVRXAccount(controller, &account) ? account.id : 0;
}

void Wayfarer_ClearShowPopup(int controller) {
  if (WayfarerState* s = Wayfarer_State(controller)) s->showPopup = false;
}

// Answers false until the accounts are known, even if the list already holds a match. The account
// is written through out without a test, so callers must pass a valid pointer; on false it is left
// untouched.
bool Wayfarer_FindVRXAccount(int controller, qvAccountId* out) {
  const WayfarerState* s = Wayfarer_State(controller);
  if (!s || !s->accountsKnown) return false;
  const qvAccountId* account = FindLinked(*s, false);
  if (!account) return false;
  *out = *account;
  return true;
}

const char* Wayfarer_GetPlatformName(int index, int kind) {
  // The kind is asked first: a kind without a text is "Unknown" even where no record is.
  if (kind != 0 && kind != 1 && kind != 4) return "Unknown";
  const WayfarerPlatformRecord* p = Platform(index);
  if (!p) return nullptr;
  switch (kind) {
    case 0: return LastPlayedText(p->lastPlayed);
    case 1: return TimePlayedText(p->timePlayed);
    case 4: {
      if (strcmp(p->platform, "pc") == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_PLATFORM_PC");
      if (strcmp(p->platform, WAYFARER_VRX_PLATFORM) == 0) return Loc_TranslateOrCopy("LUA_MENU_WAYFARER_PLATFORM_CURRENT");
      char number[12];
      // Numbers shown to the player start at 1, so index 2 becomes 3.
      snprintf(number, sizeof(number), "%d", index + 1);
      return Translated("LUA_MENU_WAYFARER_PLATFORM_OTHER", {1, {number}});
    }
    default: return "Unknown";
  }
}

bool Wayfarer_HasPublicKey(int) { return false; }

bool Wayfarer_HasVRXSaveGame(int controller) {
  const WayfarerState* s = Wayfarer_State(controller);
  return s && s->vrxSaveGame;
}

bool Wayfarer_IsServiceAvailable(int controller) {
  const WayfarerState* s = Wayfarer_State(controller);
  return s && s->serviceState == WAYFARER_STATE_AVAILABLE;
}

bool Wayfarer_IsVRXPlatformRecord(int index) {
  const WayfarerPlatformRecord* p = Platform(index);
  return p && strcmp(p->platform, WAYFARER_VRX_PLATFORM) == 0;
}

// Force replaces only the showPopup flag; the setting and an account already linked still decide
// first.
bool Wayfarer_ShouldShowLinkCreatePopup(int controller, bool force) {
  const WayfarerState* s = Wayfarer_State(controller);
  if (!s || !Enabled() || FindLinked(*s, true)) return false;
  return s->showPopup || force;
}

// The counterpart of the create popup: it needs a linked account where that one needs none, so the
// two are never both wanted for the same state. A save game rules this one out.
bool Wayfarer_ShouldShowLinkVRXPopup(int controller, bool force) {
  const WayfarerState* s = Wayfarer_State(controller);
  if (!s || !Enabled() || !FindLinked(*s, true) || s->vrxSaveGame) return false;
  return s->showPopup || force;
}

void Wayfarer_StartAccountCreation(int controller, const char* email, bool optIn, const char* birthDate,
                                   const char* country, const char* password) {
  WayfarerState* s = Wayfarer_State(controller);
  if (!s) return;
  // A text that does not fit its field is refused whole: a cut password or address would make
  // an account the player cannot reach.
  WayfarerCreation c = {};
  // Checked on a local form, so a refusal leaves the stored creation and task unchanged.
  if (!Keep(c.email, sizeof(c.email), email) || !Keep(c.birthDate, sizeof(c.birthDate), birthDate) ||
      !Keep(c.country, sizeof(c.country), country) || !Keep(c.password, sizeof(c.password), password)) {
    return;
  }
  c.optIn = optIn;
  const char* player = Live_GetUserName(controller);
  const int digits = Math_RandomIntRange(0, 10000000);
  // The player's name gives way to the underscore and the digits.
  const int room = WAYFARER_ACCOUNT_NAME_SIZE - 1 - 1 - kAccountDigits;
  // The precision cuts the player's name so that the terminator, the underscore and seven digits
  // still fit. Padding keeps the number at seven places: 42 is written as 0000042.
  snprintf(c.accountName, sizeof(c.accountName), "%.*s_%07d", room, player ? player : "", digits);
  snprintf(c.firstName, sizeof(c.firstName), "...");
  snprintf(c.lastName, sizeof(c.lastName), "...");
  s->creation = c;
  // Set after the form is stored. Creation and linking share this one field, so the later request
  // replaces the earlier.
  s->task = WAYFARER_TASK_CREATE;
}

void Wayfarer_StartAccountLinking(int controller, const char* email, const char* password) {
  WayfarerState* s = Wayfarer_State(controller);
  if (!s) return;
  WayfarerLink l = {};
  if (!Keep(l.email, sizeof(l.email), email) || !Keep(l.password, sizeof(l.password), password)) return;
  // Reached only when both texts fit; otherwise the former link and task stay.
  s->link = l;
  s->task = WAYFARER_TASK_LINK;
}
