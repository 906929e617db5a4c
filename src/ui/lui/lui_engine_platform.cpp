// The Engine library's platform, build and mode questions, and the rows kept for platforms and
// features this program does not have.

extern "C" {
#include <lua.h>
}

#include "client/cl_local.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_main.h"
#include "online/platform/live_main.h"
#include "server/sv_maplist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_library.h"
#include "ui/menus/ui_services.h"

namespace {

// The dvar is found by this hash alone, with no name beside it, so a changed value would silently
// point GetStatsGroupForGameMode at another dvar or at none.
constexpr uint32_t LUI_DVAR_PRIVATE_MATCH = 0x8DA26386;
constexpr uint32_t LUI_CORE_GAME_MODE = 2;
// Two language ids count as Japanese: IsCurrentLanguageJapanese answers true for 8 and for 9, and
// false for the rest.
constexpr int LUI_LANGUAGE_JAPANESE_FULL = 8;
constexpr int LUI_LANGUAGE_JAPANESE_PARTIAL = 9;

// Gives the script two fixed results, 1 and then 0. Lua takes as many values from the top of the
// stack as the function returns, so the pushes and the 2 have to change together.
int StreamingCheckInstall(lua_State* L) {
  LUI_PushInt(L, 1);
  LUI_PushInt(L, 0);
  return 2;
}

int GetCurrentZelPlayMode(lua_State* L) {
  LUI_PushInt(L, static_cast<int32_t>(Com_GetGameModeId()));
  return 1;
}

// Acts in the frontend only, and does nothing when the core mode already runs, so a repeated call
// costs neither a config run nor a reload. The arena reload is asked for after the config has been
// called, not before it.
int SwitchToCoreMode(lua_State*) {
  if (!LUI_IsFrontend() || Com_GetGameModeId() == LUI_CORE_GAME_MODE) return 0;
  Com_ExecSwitchToCoreConfig();
  MapList_RequestArenaReload();
  return 0;
}

int GetCurrentLanguage(lua_State* L) {
  LUI_PushInt(L, Loc_GetCurrentLanguage());
  return 1;
}

int IsCurrentLanguageJapanese(lua_State* L) {
  const int language = Loc_GetCurrentLanguage();
  LUI_PushBool(L, language == LUI_LANGUAGE_JAPANESE_FULL || language == LUI_LANGUAGE_JAPANESE_PARTIAL);
  return 1;
}

int IsSpecialRegion(lua_State* L) {
  LUI_PushBool(L, Sys_HasUserLocale());
  return 1;
}

int GetBuildNumber(lua_State* L) {
  // Takes no arguments, and the count is checked before anything is pushed.
  LUI_CheckArgCount(L, 0);
  LUI_PushString(L, UI_GetBuildVersionString());
  return 1;
}

int GetDisplayWidth(lua_State* L) {
  // The size is read from the client's video config at each call, so nothing here has to be
  // refreshed when that config changes. The cast only fits the value to the signed integer push.
  LUI_PushInt(L, static_cast<int32_t>(g_clRuntime.vidConfig.displayWidth));
  return 1;
}

int GetDisplayHeight(lua_State* L) {
  LUI_PushInt(L, static_cast<int32_t>(g_clRuntime.vidConfig.displayHeight));
  return 1;
}

int GetStatsGroupForGameMode(lua_State* L) {
  // Group 0 is left for an online game that is not a private match. Offline play gives 1 whatever
  // the dvar says, because the || stops at the first test; online play gives 1 only while the
  // private match dvar is true.
  LUI_PushInt(L, !Live_IsOnlineGame() || Dvar_GetBoolByHash(LUI_DVAR_PRIVATE_MATCH) ? 1 : 0);
  return 1;
}

int StreamingInstallMap(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  // Both arguments must be strings, but only the second is used: it is queued as command text for
  // client 0, just as the script passed it.
  LUI_CheckStringArg(L, 1);
  LUI_CheckStringArg(L, 2);
  CmdBuf_AddText(0, LUI_ToStringArg(L, 2));
  return 0;
}

// Pairs each name a script calls with its function. Rows with a fixed answer share the LUI_Stub
// functions, so a new constant answer needs a row and no code. The pointer handed out carries no
// count, so the null row must stay last and new rows go above it.
const LUILibraryRow kPlatformRows[] = {
    {"IsMultiplayer", LUI_Stub_PushTrue},
    {"IsPC", LUI_Stub_PushTrue},
    {"IsPCDesktop", LUI_Stub_PushTrue},
    {"StreamingIsFullyInstalled", LUI_Stub_PushTrue},
    {"AllowOnline", LUI_Stub_PushTrue},
    // The client game always answers that it runs the core mode.
    {"IsCoreMode", LUI_Stub_PushTrue},
    {"IsSurvivalMode", LUI_Stub_PushFalse},
    {"IsCoopMPMode", LUI_Stub_PushFalse},
    {"IsAliensMode", LUI_Stub_PushFalse},
    {"IsSquadVsSquadMode", LUI_Stub_PushFalse},
    {"IsGoliathMode", LUI_Stub_PushFalse},
    {"IsPS3", LUI_Stub_PushFalse},
    {"IsPS4", LUI_Stub_PushFalse},
    {"IsVita", LUI_Stub_PushFalse},
    {"IsXbox360", LUI_Stub_PushFalse},
    {"IsPCCG", LUI_Stub_PushFalse},
    {"IsCurrentGen", LUI_Stub_PushFalse},
    {"IsXB3", LUI_Stub_PushFalse},
    {"IsPCApp", LUI_Stub_PushFalse},
    {"CorruptSaveGame", LUI_Stub_PushFalse},
    {"CanResumeGame", LUI_Stub_PushFalse},
    {"IsDevelopmentBuild", LUI_Stub_PushFalse},
    {"IsUsingExplicitDeletes", LUI_Stub_PushFalse},
    {"SupportsDefaultMenu", LUI_Stub_PushFalse},
    {"HasSpeechFeature", LUI_Stub_PushFalse},
    {"IsSpeechActiveLanguageSupported", LUI_Stub_PushFalse},
    {"IsSpeechEnabled", LUI_Stub_PushFalse},
    {"IsSpeechGrammarEnabled", LUI_Stub_PushFalse},
    {"UsingStreamingInstall", LUI_Stub_PushFalse},
    {"IsXenonDownloadedTitle", LUI_Stub_PushNil},
    {"IsXenonDiscContentAvailable", LUI_Stub_PushNil},
    {"IsXenonDiscContentPackageAvailable", LUI_Stub_PushNil},
    {"InstallXenonDiscContent", LUI_Stub_PushNil},
    {"CancelInstallXenonDiscContent", LUI_Stub_PushNil},
    {"InstallXenonDiscContentStatus", LUI_Stub_PushNil},
    {"DownloadXenonDiscContent", LUI_Stub_PushNil},
    {"IsDownloadingXenonDiscContent", LUI_Stub_PushNil},
    {"SetXenonDiscContentInstalled", LUI_Stub_NoResults},
    {"SpeechEnable", LUI_Stub_NoResults},
    {"SpeechEnableGrammar", LUI_Stub_NoResults},
    {"SpeechNotify", LUI_Stub_NoResults},
    {"SpeechEmitKeyPressAndRelease", LUI_Stub_NoResults},
    {"SpeechListGrammars", LUI_Stub_NoResults},
    {"SpeechListEvents", LUI_Stub_NoResults},
    {"ConfirmXB3UserProfileChange", LUI_Stub_NoResults},
    {"IgnoreXB3UserProfileChange", LUI_Stub_NoResults},
    {"StreamingCheckInstall", StreamingCheckInstall},
    {"GetCurrentZelPlayMode", GetCurrentZelPlayMode},
    {"SwitchToCoreMode", SwitchToCoreMode},
    {"GetCurrentLanguage", GetCurrentLanguage},
    {"IsCurrentLanguageJapanese", IsCurrentLanguageJapanese},
    {"IsSpecialRegion", IsSpecialRegion},
    {"GetBuildNumber", GetBuildNumber},
    {"GetDisplayWidth", GetDisplayWidth},
    {"GetDisplayHeight", GetDisplayHeight},
    {"GetStatsGroupForGameMode", GetStatsGroupForGameMode},
    {"StreamingInstallMap", StreamingInstallMap},
    {nullptr, nullptr},
};

}  // namespace

// The table has static storage: the pointer stays valid for the whole run and the caller has
// nothing to free.
const LUILibraryRow* LUI_GetEnginePlatformRows() { return kPlatformRows; }
