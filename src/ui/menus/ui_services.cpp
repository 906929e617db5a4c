/*
 * Joins the menus to the services behind them: version numbers, Lua menus, the player's clan tag,
 * the image of the day and interface sounds. The clan tag takes the longest path: it is stripped
 * and cleaned into a shared buffer, compared with two reserved-tag tables, then either written to
 * the controller's profile and saved or answered with an error popup. Sound calls that act on a
 * play id first ask whether it is still playing. The build text, the checked tag and the mute flag
 * are single copies, not kept per client.
 */
#include "ui/menus/ui_services.h"

#include <cstdio>
#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/platform/com_error.h"
#include "core/text/com_helpers.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/content_of_the_day.h"
#include "online/community/content_version.h"
#include "online/community/patch_streamer.h"
#include "online/party/playlist.h"
#include "online/platform/live_user.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_control.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_main.h"

namespace {
struct UIBuildVersion {
  char text[64];
};
// UI_GetBuildVersionString returns a pointer into this record, so the text a caller holds is
// rewritten by the next call.
UIBuildVersion s_buildVersion;
// Read by the menus' "play" command.
bool menuSoundsMuted;
// The custom clan tag as checked: spaces and tabs removed, then cleaned.
char s_clanTag[UI_CLAN_TAG_BUFFER_SIZE];
}  // namespace

const char* UI_GetBuildVersionString() {
  char* out = s_buildVersion.text;
  const int size = sizeof(s_buildVersion.text);
  if (Playlist_IsVersionInUse()) {
    snprintf(out, size, "%s.%i.%i.%i-%i.%i", UI_BUILD_VERSION_PREFIX, Com_GetBuildNumber(), Playlist_GetVersion(),
             Content_GetVersionMajor(), Content_GetVersionMinor(), PatchStreamer_GetPatchNumber());
  } else {
    snprintf(out, size, "%s.%i.%i-%i.%i", UI_BUILD_VERSION_PREFIX, Com_GetBuildNumber(), Content_GetVersionMajor(),
             Content_GetVersionMinor(), PatchStreamer_GetPatchNumber());
  }
  return out;
}

void UI_OpenLUIMenu(int localClient, const char* menu, bool popup, bool exclusive, bool modal) {
  lua_State* L = LUI_GetLuaState();
  if (!L) return;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  if (!popup) {
    LUI_OpenMenu(controller, menu, false, exclusive, 1, L);
  } else if (modal) {
    // The exclusive flag is not passed on for a modal popup.
    LUI_OpenModalPopupMenu(controller, menu, L);
  } else {
    LUI_OpenPopupMenu(controller, menu, exclusive, L);
  }
}

namespace {
// Null unless the table of that name is loaded with rows of at least an owner and a key.
const StringTable* ReservedTagTable(const char* name) {
  const StringTable* table = StringTable_GetIfLoaded(name);
  if (!table || StringTable_GetRowCount(table) <= 0 || StringTable_GetColumnCount(table) < 2) return nullptr;
  return table;
}
}  // namespace

// Column 0 holds the owner and column 1 the tag or the player id. A tag found in no row is free to
// use; a reserved one needs a player row with the same owner. With rows "red, ABC" and "red, 123",
// player 123 may use ABC and an unlisted player may not.
bool UI_IsClanTagAllowed(const char* tag, const char* player) {
  if (!tag || !tag[0] || !player || !player[0]) return false;
  const StringTable* gamerTags = ReservedTagTable(UI_GAMER_TAG_TABLE);
  const StringTable* clanTags = ReservedTagTable(UI_CLAN_TAG_TABLE);
  // Without both tables loaded no tag is allowed, reserved or not.
  if (!gamerTags || !clanTags) return false;
  const int tagRow = StringTable_LookupRowNum(clanTags, 1, tag);
  if (tagRow < 0) return true;
  const int playerRow = StringTable_LookupRowNum(gamerTags, 1, player);
  if (playerRow < 0) return false;
  return strcmp(StringTable_GetColumnValueForRow(clanTags, tagRow, 0),
                StringTable_GetColumnValueForRow(gamerTags, playerRow, 0)) == 0;
}

void UI_SetCustomClanTag(int localClient, bool enable, const char* tag) {
  if (!enable || !tag) return;
  int length = 0;
  // Stops at 255 kept characters, which leaves a place for the terminator.
  for (const char* c = tag; *c && length < UI_CLAN_TAG_BUFFER_SIZE - 1; c++) {
    if (*c != ' ' && *c != '\t') s_clanTag[length++] = *c;
  }
  s_clanTag[length] = '\0';
  // A tag of nothing but spaces and tabs is empty by now, and the check below refuses an empty
  // tag.
  GamerProfile_SanitizeClanTag(s_clanTag);
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  // A signed 64-bit number takes at most 20 characters, so it fits with its terminator. The id is
  // written as text because the table is searched by text.
  char player[24];
  snprintf(player, sizeof(player), "%lld", static_cast<long long>(Live_GetXuid(controller)));
  if (!UI_IsClanTagAllowed(s_clanTag, player)) {
    Com_ShowErrorMessage("MP_CLANTAG_NOTALLOWED");
    UI_OpenLUIMenu(localClient, "error_popmenu_party", true, false, false);
    return;
  }
  // A refused tag has returned above, before the profile is touched.
  GamerProfile* profile = GamerProfile_Get(controller);
  profile->useCobaltClanTag = 0;
  GamerProfile_ApplyViewportSettings(controller);
  // The profile keeps the tag as given, cut to its four characters.
  I_strncpy(profile->clanPrefix, tag, sizeof(profile->clanPrefix));
  GamerProfile_SaveSettings(controller);
}

bool UI_HaveImageOfTheDay() {
  return ContentOfTheDay_IsEnabled() && ContentOfTheDay_IsImageReady() && ContentOfTheDay_GetImageSize() > 0;
}

void UI_ClearCompletionResolve() { LUI_ClearCompletionResolve(); }

// A flag, not a count: one unmute ends however many mutes came before it.
void UI_MuteMenuSounds() { menuSoundsMuted = true; }
void UI_UnmuteMenuSounds() { menuSoundsMuted = false; }
bool UI_AreMenuSoundsMuted() { return menuSoundsMuted; }

// A null alias gives -1, which the calls below treat as no sound.
int32_t UI_PlaySound(int localClient, const char* alias) {
  return alias ? SND_PlayLocalSoundAliasByName(localClient, alias, 0) : -1;
}
// A voice that ended keeps its id; only a sound still playing answers.
bool UI_IsSoundPlaying(int, int32_t playId) { return playId != -1 && SND_IsPlayIdPlaying(playId); }
bool UI_StopSound(int localClient, int32_t playId) {
  return UI_IsSoundPlaying(localClient, playId) && SND_StopSoundById(playId);
}
// Has no client to pass; 0 will do because UI_IsSoundPlaying ignores that argument.
bool UI_FadeSound(int32_t playId, float volume, int ms) {
  return UI_IsSoundPlaying(0, playId) && SND_SetSoundVolumeById(playId, volume, ms);
}
