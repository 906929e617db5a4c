#include "ui/menus/ui_services.h"

#include <cstdio>
#include <cstring>

#include "client/cl_controller.h"
#include "core/text/com_helpers.h"
#include "database/db_stringtable.h"
#include "online/community/content_of_the_day.h"
#include "online/community/content_version.h"
#include "online/community/patch_streamer.h"
#include "online/party/playlist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_main.h"

namespace {
struct UIBuildVersion {
  char text[64];
};
UIBuildVersion s_buildVersion;
bool s_menuSoundsMuted;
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

bool UI_IsClanTagAllowed(const char* tag, const char* player) {
  if (!tag || !tag[0] || !player || !player[0]) return false;
  const StringTable* gamerTags = ReservedTagTable(UI_GAMER_TAG_TABLE);
  const StringTable* clanTags = ReservedTagTable(UI_CLAN_TAG_TABLE);
  if (!gamerTags || !clanTags) return false;
  const int tagRow = StringTable_LookupRowNum(clanTags, 1, tag);
  if (tagRow < 0) return true;
  const int playerRow = StringTable_LookupRowNum(gamerTags, 1, player);
  if (playerRow < 0) return false;
  return strcmp(StringTable_GetColumnValueForRow(clanTags, tagRow, 0),
                StringTable_GetColumnValueForRow(gamerTags, playerRow, 0)) == 0;
}

bool UI_HaveCustomizedImageOfTheDay() {
  return ContentOfTheDay_IsEnabled() && ContentOfTheDay_IsImageReady() && ContentOfTheDay_GetImageSize() > 0;
}

void UI_ClearCompletionResolve() { LUI_ClearCompletionResolve(); }

void UI_MuteMenuSounds() { s_menuSoundsMuted = true; }
void UI_UnmuteMenuSounds() { s_menuSoundsMuted = false; }
bool UI_AreMenuSoundsMuted() { return s_menuSoundsMuted; }
