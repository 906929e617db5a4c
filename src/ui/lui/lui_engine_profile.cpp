// The Engine library's sign-in and profile rows: the online state of a controller, named values
// of the gamer profile (sensitivities as menu steps), the custom clan tag and achievements.

#include <cstdio>
#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_main.h"
#include "core/text/q_string.h"
#include "online/community/clan_tags.h"
#include "online/community/patch_streamer.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_service.h"
#include "online/platform/live_status.h"
#include "online/platform/live_user.h"
#include "playerdata/live_storage_stats.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_services.h"

namespace {

constexpr int LUI_SENSITIVITY_STEPS = 20;
// Menu step n is entry n - 1, so step 1 is 0.6 and step 20 is 4.0. The values must rise, because
// SensitivityToStep takes the first entry that reaches the stored value. The count must match too:
// a missing value would leave a 0 at the end, which StepToSensitivity would hand out as a
// sensitivity.
constexpr float kSensitivitySteps[LUI_SENSITIVITY_STEPS] = {0.6f, 0.8f, 1.0f, 1.2f, 1.4f, 1.6f, 1.8f,
                                                            1.9f, 2.0f, 2.1f, 2.2f, 2.4f, 2.6f, 2.8f,
                                                            3.0f, 3.25f, 3.5f, 3.7f, 3.9f, 4.0f};
// Used for steps outside the table; it equals the entry of step 3.
constexpr float LUI_SENSITIVITY_DEFAULT = 1.0f;
// The two reasons that UserCanAccessMPLiveMenu adds to those which Live_CanPlayOnline reports.
constexpr int LUI_REASON_STATS_RESET = 13;
constexpr int LUI_REASON_PATCHING = 18;
constexpr int LUI_PATCH_STATE_PATCHING = 3;
constexpr int LUI_CLAN_TAG_POPUP_CHARS = 15;
constexpr int LUI_FORMATTED_TAG_CHARS = 15;
// The viewed flags sit in one byte of the profile, one bit for each movie, so only bits 0 to 7 can
// be stored.
constexpr int LUI_INTRO_MOVIE_BITS = 8;

// The comparison ignores case. Reading and writing both ask here, so a name added to one direction
// is converted in the other as well.
bool IsSensitivityName(const char* name) {
  return I_stricmp(name, "viewSensitivityPitch") == 0 || I_stricmp(name, "viewSensitivityYaw") == 0;
}

// The menu step of a stored float; a float above every step comes back as it is.
float SensitivityToStep(float value) {
  for (int i = 0; i < LUI_SENSITIVITY_STEPS; i++) {
    // The first entry at or above the value wins, so a value between two entries goes to the upper
    // one: 0.9 passes 0.6 and 0.8 and gives step 3. The extra 0.01 keeps a float that sits a hair
    // above its entry from slipping to the next step.
    if (kSensitivitySteps[i] + 0.01f >= value) return static_cast<float>(i + 1);
  }
  return value;
}

float StepToSensitivity(float step) {
  // Steps of -0.5 or less lie outside the table as much as those past its end.
  const int index = LUI_TruncToInt(step - 0.5f);
  // Taking off a half before truncating rounds to the nearest step: 2.5 up to just under 3.5 all
  // pick index 2, which is 1.0. Step 20 gives index 19, the last entry, while step 21 gives index
  // 20 and falls to the default.
  return index >= 0 && index < LUI_SENSITIVITY_STEPS ? kSensitivitySteps[index] : LUI_SENSITIVITY_DEFAULT;
}

// The menu call wants a local client, not a controller, and the conversion falls back to client 0,
// so the popup never gets a negative client number.
void ShowClanTagRefused(int controller) {
  Com_ShowErrorMessage("MP_CLANTAG_NOTALLOWED");
  UI_OpenLUIMenu(LUI_LocalClientOfController(controller), "error_popmenu_party", true, false, false);
}

// Pushes the answer first and the reason second, and returns the count of 2 for the calling row to
// pass straight on to Lua.
int PushBoolAndReason(lua_State* L, bool allowed, int reason) {
  LUI_PushBool(L, allowed);
  LUI_PushInt(L, reason);
  return 2;
}

// One set bit under the prerequisite mask is enough to fail, and so is an open stats reset
// warning. UserOnlineDataFetched and UserCanAccessMPLiveMenu share this test.
bool PrerequisitesMet(int controller) {
  return (Live_GetOnlineStatusFlags(controller) & LIVE_ONLINE_PREREQUISITE_MASK) == 0 &&
         !UI_IsMenuOpen(CL_GetLocalClientForController(controller), "menu_resetstats_warning");
}

// ---- sign-in and online state ----

int IsUserSignedIn(lua_State* L) {
  LUI_PushBool(L, Live_IsControllerActive(LUI_ToControllerArg(L, 1)));
  return 1;
}

int IsUserSignedInToLive(lua_State* L) {
  // The controller is optional here: without an argument the row answers for the UI's current
  // controller.
  const int controller = lua_gettop(L) >= 1 ? LUI_ToControllerArg(L, 1) : LUI_CurrentController();
  LUI_PushBool(L, Live_IsUserOnline(controller));
  return 1;
}

int IsUserSignedInForCommerce(lua_State* L) {
  LUI_PushBool(L, Live_IsUserOnline(LUI_ToControllerArg(L, 1)));
  return 1;
}

int IsUserAGuest(lua_State* L) {
  LUI_PushBool(L, Live_IsGuest(LUI_ToControllerArg(L, 1)));
  return 1;
}

int IsProfileSignedIn(lua_State* L) {
  LUI_PushBool(L, GamerProfile_Get(LUI_ToControllerArg(L, 1))->loaded != 0);
  return 1;
}

int UserCanPlayOnline(lua_State* L) {
  // Starts as no reason, so the value pushed is defined even if the check leaves it untouched.
  int reason = LIVE_REASON_NONE;
  const bool allowed = Live_CanPlayOnline(LUI_ToControllerArg(L, 1), &reason);
  return PushBoolAndReason(L, allowed, reason);
}

// Tests run from general to specific and the first failure decides the reason: online play itself,
// then the prerequisites and a pending stats reset, then the patch state.
int UserCanAccessMPLiveMenu(lua_State* L) {
  const int controller = LUI_ToControllerArg(L, 1);
  int reason = LIVE_REASON_NONE;
  if (!Live_CanPlayOnline(controller, &reason)) return PushBoolAndReason(L, false, reason);
  if (PrerequisitesMet(controller) && !LiveStorage_IsResetWarningPending()) {
    // Read once, so that both tests below judge the same state.
    const int state = PatchStreamer_GetState();
    if (state == LUI_PATCH_STATE_PATCHING) return PushBoolAndReason(L, false, LUI_REASON_PATCHING);
    // The mask drops the bit worth 2, so states 0 and 2 become 0 and are turned away, while 1 or 4
    // pass. State 3 would become 1 and pass as well, which is why the patching test has to come
    // first.
    if (state & ~2) return PushBoolAndReason(L, true, LIVE_REASON_NONE);
  }
  // Reached for unmet prerequisites, for a pending reset warning, and also for patch states 0 and
  // 2.
  return PushBoolAndReason(L, false, LUI_REASON_STATS_RESET);
}

int UserCanAccessSystemLinkMenu(lua_State* L) {
  int reason = LIVE_REASON_NONE;
  const bool allowed = Live_CanPlayOnlineSystemLink(LUI_ToControllerArg(L, 1), &reason);
  // Unlike UserCanPlayOnline, this row drops whatever reason came back when access is allowed.
  return PushBoolAndReason(L, allowed, allowed ? LIVE_REASON_NONE : reason);
}

int UserOnlineDataFetched(lua_State* L) {
  LUI_PushBool(L, PrerequisitesMet(LUI_ToControllerArg(L, 1)));
  return 1;
}

int UserCanAccessFriendsList(lua_State* L) {
  LUI_PushBool(L, Live_CanUseOnlineServices(LUI_ToControllerArg(L, 1)));
  return 1;
}

int UserWithoutOfflineProfile(lua_State* L) {
  char warning[1024];
  // The buffer starts out uninitialized, so this call has to come before lua_pushstring, which
  // reads up to the terminator. Lua keeps its own copy, so the local array may go away afterwards.
  Expression_ClearText(warning, sizeof(warning));
  lua_pushstring(L, warning);
  return 1;
}

// Serves several rows whose answer is always false. The argument is still checked, so a script
// that passes no number gets the same error as from the other controller rows.
int PushFalseForController(lua_State* L) {
  LUI_ToControllerArg(L, 1);
  LUI_PushBool(L, false);
  return 1;
}

// ---- profile values ----

int GetProfileData(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  // Argument 2 may be absent or nil, which selects the UI's current controller.
  const int controller = lua_isnoneornil(L, 2) ? LUI_CurrentController() : LUI_ToControllerArg(L, 2);
  const char* name = LUI_ToStringArg(L, 1);
  // The -1 stands where GetProfileBitfieldData passes a bit number: the whole value is wanted.
  const GamerProfileValue value = GamerProfile_GetValue(controller, name, -1);
  switch (value.type) {
    case GPVT_BYTE:
    case GPVT_SHORT:
    case GPVT_INT: LUI_PushInt(L, value.intValue); return 1;
    case GPVT_BOOL: LUI_PushBool(L, value.intValue != 0); return 1;
    case GPVT_FLOAT:
      // Sensitivities leave as menu steps, other floats as stored. A stored 1.2 reaches the script
      // as 4.
      LUI_PushFloat(L, IsSensitivityName(name) ? SensitivityToStep(value.floatValue) : value.floatValue);
      return 1;
    case GPVT_STRING: LUI_PushString(L, value.text); return 1;
    // Bit variables end here too, so the script gets no result for them and has to use
    // GetProfileBitfieldData.
    default: return 0;
  }
}

int SetProfileData(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 3);
  LUI_CheckStringArg(L, 1);
  const int controller = LUI_ToControllerArg(L, 3);
  const char* name = LUI_ToStringArg(L, 1);
  const int variable = GamerProfile_FindVariableIndex(name);
  // An unknown name is ignored without an error. This must come before the type lookup, which
  // takes the index.
  if (variable < 0) return 0;
  // Zeroed, because only the field that fits the type is filled in below and the showblood step
  // reads intValue whatever the type is.
  GamerProfileValue value{};
  value.type = GamerProfile_GetVariableType(variable);
  // Values are read as numbers: a boolean true is 0.
  const float number = static_cast<float>(lua_tonumber(L, 2));
  switch (value.type) {
    case GPVT_BYTE:
    case GPVT_SHORT:
    case GPVT_INT: value.intValue = LUI_TruncToInt(number); break;
    case GPVT_BOOL: value.intValue = number != 0.0f ? 1 : 0; break;
    // The counterpart of the conversion in GetProfileData: the script passes step 4 and 1.2 is
    // stored.
    case GPVT_FLOAT: value.floatValue = IsSensitivityName(name) ? StepToSensitivity(number) : number; break;
    case GPVT_STRING:
      value.text = LUI_ToStringArg(L, 2);
      // Leaves before the profile is touched when argument 2 has no text form.
      if (!value.text) return 0;
      break;
    default: return 0;
  }
  GamerProfile_SetValue(controller, variable, -1, &value);
  // The blood setting is held in a dvar as well as in the profile, so a write here has to update
  // both or they would disagree.
  if (I_stricmp(name, "showblood") == 0) {
    Dvar_SetBoolByHash(GAMER_PROFILE_DVAR_SHOW_BLOOD, "cg_blood", value.intValue != 0);
  }
  return 0;
}

int GetProfileBitfieldData(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  LUI_CheckStringArg(L, 1);
  // The controller helper serves here only as a checked number reader; the argument is the bit
  // number.
  const int bit = LUI_ToControllerArg(L, 2);
  const char* name = LUI_ToStringArg(L, 1);
  const int variable = GamerProfile_FindVariableIndex(name);
  // The order matters: the type is asked for only once the index is known to be valid. A negative
  // bit is refused because -1 asks GamerProfile_GetValue for a whole value.
  if (bit < 0 || variable < 0 || GamerProfile_GetVariableType(variable) != GPVT_BITS) return 0;
  LUI_PushString(L, GamerProfile_GetValue(LUI_CurrentController(), name, bit).text);
  return 1;
}

int SetProfileBitfieldData(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  LUI_CheckStringArg(L, 1);
  const int bit = LUI_ToControllerArg(L, 2);
  LUI_CheckStringArg(L, 3);
  const int variable = GamerProfile_FindVariableIndex(LUI_ToStringArg(L, 1));
  if (bit < 0 || variable < 0 || GamerProfile_GetVariableType(variable) != GPVT_BITS) return 0;
  GamerProfileValue value{};
  value.type = GPVT_BITS;
  // Only the exact text "1" sets the bit. Anything else, such as "true" or "01", writes "0".
  value.text = strcmp(LUI_ToStringArg(L, 3), "1") == 0 ? "1" : "0";
  GamerProfile_SetValue(LUI_CurrentController(), variable, bit, &value);
  return 0;
}

int SetIntroMovieViewed(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  const int controller = LUI_ToControllerArg(L, 1);
  const int movie = LUI_ToControllerArg(L, 2);
  LUI_CheckBoolArg(L, 3);
  GamerProfile* profile = GamerProfile_Get(controller);
  // A profile that is not loaded is neither marked nor saved.
  if (!profile->loaded) return 0;
  const int bit = movie & 31;
  // Movie 3 sets the bit worth 8 and leaves the others as they were. The number is first reduced
  // to 0 to 31, so 35 lands on bit 3 as well; bits 8 to 31 have no room in the byte and change
  // nothing, though the save below still runs.
  if (bit < LUI_INTRO_MOVIE_BITS) profile->introMoviesViewed |= static_cast<uint8_t>(1u << bit);
  GamerProfile_Save(controller);
  return 0;
}

int GetIntroMovieViewed(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  const int bit = LUI_ToControllerArg(L, 2) & 31;
  // The shift binds tighter than the &, so this moves the movie's bit down to bit 0 and tests it.
  // Bits past the byte answer false, matching what SetIntroMovieViewed can store.
  LUI_PushBool(L, bit < LUI_INTRO_MOVIE_BITS && (GamerProfile_Get(controller)->introMoviesViewed >> bit & 1));
  return 1;
}

int DeleteProfile(lua_State* L) {
  LUI_ToControllerArg(L, 1);
  return 0;
}

// ---- clan tags ----

int GetCustomClanTag(lua_State* L) {
  const int controller = lua_gettop(L) >= 1 ? LUI_ToControllerArg(L, 1) : LUI_CurrentController();
  LUI_PushString(L, GamerProfile_Get(controller)->clanPrefix);
  return 1;
}

int GetFormattedTag(lua_State* L) {
  const GamerProfile* profile = GamerProfile_Get(LUI_ToControllerArg(L, 1));
  // Starts empty, so a profile without a tag gives the script an empty text and not a pair of bare
  // brackets.
  char tag[64] = "";
  if (profile->useCobaltClanTag == 0) {
    if (profile->clanPrefix[0]) snprintf(tag, sizeof(tag), "[%s]", profile->clanPrefix);
  } else if (profile->cobaltClanTagText[0]) {
    // The setting is more than a switch: 0 uses the profile's own prefix, 2 and 3 wrap the other
    // tag in the codes ^3 or ^1 with ^7 after it, and any other value gives plain brackets.
    const char* format = profile->useCobaltClanTag == 2   ? "[^3%s^7]"
                         : profile->useCobaltClanTag == 3 ? "[^1%s^7]"
                                                          : "[%s]";
    snprintf(tag, sizeof(tag), format, profile->cobaltClanTagText);
  }
  // Cuts the text to 15 characters, with brackets and codes counted. The coded forms add 6, so up
  // to 9 characters of tag come through whole. For a shorter text this writes behind its
  // terminator and changes nothing.
  tag[LUI_FORMATTED_TAG_CHARS] = '\0';
  lua_pushstring(L, tag);
  return 1;
}

int SetAndEnableCustomClanTag(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  UI_SetCustomClanTag(LUI_LocalClientOfController(controller), true, LUI_ToStringArg(L, 2));
  return 0;
}

int ClearCustomClanTag(lua_State* L) {
  const int controller = LUI_ToControllerArg(L, 1);
  // An empty first character makes the whole prefix empty. It has to be cleared before the save,
  // or the old tag would be written again.
  GamerProfile_Get(controller)->clanPrefix[0] = '\0';
  GamerProfile_SaveSettings(controller);
  return 0;
}

int PopupErrorOnBlockedClanTag(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  char tag[LUI_CLAN_TAG_POPUP_CHARS + 1];
  // Works on a copy because the sanitizing below edits the text in place, and a string owned by
  // Lua must not be changed.
  I_strncpy(tag, LUI_ToStringArg(L, 2), sizeof(tag));
  GamerProfile_SanitizeClanTag(tag);
  const char* name = Live_GetUserName(controller);
  // Judged after sanitizing, so the verdict applies to the cleaned form. A missing user name is
  // passed as an empty text. The script gets true when the tag is refused, not when it is
  // accepted.
  const bool blocked = !UI_IsClanTagAllowed(tag, name ? name : "");
  if (blocked) ShowClanTagRefused(controller);
  LUI_PushBool(L, blocked);
  return 1;
}

int SetProfileDataUseCobaltClanTag(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckBoolArg(L, 2);
  GamerProfile_SetUseCobaltClanTag(controller, LUI_ToBoolArg(L, 2));
  return 0;
}

int GetProfileDataUseCobaltClanTag(lua_State* L) {
  const int controller = LUI_ToControllerArg(L, 1);
  // A controller that is not allowed answers false whatever its profile holds. Otherwise the
  // values 1, 2 and 3 all read as true; the differences between them show only in GetFormattedTag.
  LUI_PushBool(L, Clan_IsAllowed(controller) && GamerProfile_Get(controller)->useCobaltClanTag != 0);
  return 1;
}

// ---- other rows ----

int AddAchievement(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  // The award always goes to number 0, whichever controller the UI is on, and the true pushed
  // below does not depend on its outcome.
  Live_AwardAchievement(0, LUI_ToStringArg(L, 1));
  LUI_PushBool(L, true);
  return 1;
}

int HaveCustomizedIOTD(lua_State* L) {
  LUI_PushBool(L, UI_HaveImageOfTheDay());
  return 1;
}

int SystemRestart(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  Sys_RequestRestart();
  return 0;
}

// Two names may share one function, as IsUserAGuest and UserIsGuest do. The null row marks the end
// and must stay last.
const LUILibraryRow kProfileRows[] = {
    {"IsNetworkConnected", LUI_Stub_PushTrue},
    {"IsUserSignedIn", IsUserSignedIn},
    {"IsUserSignedInToLive", IsUserSignedInToLive},
    {"IsUserSignedInForCommerce", IsUserSignedInForCommerce},
    {"IsUserAGuest", IsUserAGuest},
    {"UserIsGuest", IsUserAGuest},
    {"IsProfileSignedIn", IsProfileSignedIn},
    {"UserCanPlayOnline", UserCanPlayOnline},
    {"UserCanAccessMPLiveMenu", UserCanAccessMPLiveMenu},
    {"UserCanAccessSystemLinkMenu", UserCanAccessSystemLinkMenu},
    {"UserOnlineDataFetched", UserOnlineDataFetched},
    {"UserCanAccessFriendsList", UserCanAccessFriendsList},
    {"UserWithoutOfflineProfile", UserWithoutOfflineProfile},
    {"IsCobaltAppAvailable", PushFalseForController},
    {"IsUserUGCRestricted", PushFalseForController},
    {"GetProfileData", GetProfileData},
    {"SetProfileData", SetProfileData},
    {"GetProfileBitfieldData", GetProfileBitfieldData},
    {"SetProfileBitfieldData", SetProfileBitfieldData},
    {"SetIntroMovieViewed", SetIntroMovieViewed},
    {"GetIntroMovieViewed", GetIntroMovieViewed},
    {"NeedToDeleteSaveData", PushFalseForController},
    {"DeleteProfile", DeleteProfile},
    {"GetCustomClanTag", GetCustomClanTag},
    {"GetFormattedTag", GetFormattedTag},
    {"SetAndEnableCustomClanTag", SetAndEnableCustomClanTag},
    {"ClearCustomClanTag", ClearCustomClanTag},
    {"PopupErrorOnBlockedClanTag", PopupErrorOnBlockedClanTag},
    {"SetProfileDataUseCobaltClanTag", SetProfileDataUseCobaltClanTag},
    {"GetProfileDataUseCobaltClanTag", GetProfileDataUseCobaltClanTag},
    {"AddAchievement", AddAchievement},
    {"HaveCustomizedIOTD", HaveCustomizedIOTD},
    {"SystemRestart", SystemRestart},
    {"PlayerStart", LUI_Stub_PushTrue},
    {"OfflineProfileCanSave", LUI_Stub_PushTrue},
    {"LocalClientProfileCanSave", LUI_Stub_PushTrue},
    {"OfflineProfileIsSelected", LUI_Stub_PushTrue},
    {"AllSplitscreenProfilesSignedIn", LUI_Stub_PushTrue},
    {"AllSplitscreenProfilesCanSave", LUI_Stub_PushTrue},
    {"AllSplitscreenPlayersInParty", LUI_Stub_PushTrue},
    {"UserCanAccessStore", LUI_Stub_PushTrue},
    {"CanViewClanTags", LUI_Stub_PushTrue},
    {"HasSaveDevice", LUI_Stub_PushTrue},
    {"AreThereNewCobaltItems", LUI_Stub_PushFalse},
    {"IsAnyUserUGCRestricted", LUI_Stub_PushFalse},
    {"IsChatRestricted", LUI_Stub_PushFalse},
    {"SendSPMatchData", LUI_Stub_NoResults},
    {"DeleteSave", LUI_Stub_NoResults},
    {"RetrySaveData", LUI_Stub_NoResults},
    {"ClearSaveDataErrors", LUI_Stub_NoResults},
    {"SetUiHasNoVisibleChatUserInfo", LUI_Stub_NoResults},
    {"SetProfileDataInitGameMode", LUI_Stub_NoResults},
    {"ForceSelectSaveDevice", LUI_Stub_NoResults},
    {nullptr, nullptr},
};

}  // namespace

// Hands out the static table itself, so callers may keep the pointer but not change the rows.
const LUILibraryRow* LUI_GetEngineProfileRows() { return kProfileRows; }
