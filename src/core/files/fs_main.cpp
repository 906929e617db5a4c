/*
 * Starts, stops and restarts the file system around a check that the game's data can be found. A
 * start settles the language, builds the search paths and opens a check file; a restart shuts
 * everything down, rebuilds the paths and looks for the default config among the loaded assets.
 * The last base path and game folder that passed are kept in g_fs, so a restart into a bad folder
 * can go back to them.
 */
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/files/fs.h"
#include "core/files/fs_local.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_language.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_thread.h"
#include "sound/snd.h"

constexpr uint32_t FS_ASSET_TYPE_RAWFILE = 48;
static const char* const FS_START_CHECK_FILE = "fileSysCheck.cfg";
static const char* const FS_DEFAULT_CONFIG = "default_mp.cfg";
static const char* const FS_PLAYER_CONFIG = "config_mp.cfg";

static void FS_MissingStartFile(const char* name) {
  Com_Error(ERR_FATAL,
            "Couldn't load %s.  Make sure Ironvale\xC2\xAE: Greyreach\xC2\xAE Restored is run "
            "from the correct folder.",
            name);
}

static void FS_StoreLastValid() {
  I_strncpy(g_fs.lastValidBase, Dvar_GetString(g_fs.basepath), sizeof(g_fs.lastValidBase));
  I_strncpy(g_fs.lastValidGame, Dvar_GetString(g_fs.gameDvar), sizeof(g_fs.lastValidGame));
}

// A language name of the table, or else its number; the platform's when none is configured.
static int FS_PickStartLanguage() {
  const char* text = Dvar_GetValueTextOr(LOC_DVAR_LANGUAGE, "");
  if (!text[0]) return Sys_GetPlatformLanguage();
  int language = 0;
  if (Loc_LanguageFromName(text, &language)) return language;
  const int64_t number = I_atoi(text);
  // A number outside the table, such as -1, gives language 0.
  return number >= 0 && number < LOC_LANGUAGE_COUNT ? static_cast<int>(number) : 0;
}

// The language must be settled before FS_AddSearchPaths, because g_fs.language picks the localized
// folders that are added.
void FS_Start() {
  Loc_SetStartLanguage(FS_PickStartLanguage());
  Loc_RegisterDvars();
  Loc_InitLanguage();
  g_fs.language = Loc_GetCurrentLanguage();
  FS_AddSearchPaths("main");
  int h;
  const int length = FS_FOpenFileReadForThread(FS_START_CHECK_FILE, &h, FS_KIND_GENERAL);
  // A missing file leaves h at 0, which the close ignores; an empty one fails the length test
  // below.
  FS_CloseHandle(h);
  if (length <= 0) {
    FS_MissingStartFile(FS_START_CHECK_FILE);
    return;
  }
  FS_StoreLastValid();
}

// Zone loads and sounds are ended before the handles and search paths go away.
void FS_Shutdown() {
  DB_WaitForZoneLoads();
  SND_StopSounds(8);
  FS_CloseAllHandles();
  FS_FreeSearchPaths();
  // Registered again by the next start: a pointer kept past a registry reset would be stale.
  g_fs.debug = g_fs.copyFiles = g_fs.cdpath = g_fs.basepath = g_fs.basepath2 = nullptr;
  g_fs.basegame = g_fs.gameDvar = g_fs.ignoreLocalized = g_fs.homepath = nullptr;
}

void FS_Restart(int tag, int checksumFeed) {
  const bool streamThread = Sys_StreamThreadExists();
  if (streamThread) {
    SND_FlushStreamThread();
    // The stream thread stays suspended while handles are closed and search paths are freed and
    // rebuilt.
    Sys_SuspendThreadSlot(THREAD_SLOT_STREAM);
  }
  SND_ResetStreamSlots();
  FS_Shutdown();
  g_fs.checksumFeed = checksumFeed;
  FS_AddSearchPaths("main");
  if (streamThread) Sys_ResumeThreadSlot(THREAD_SLOT_STREAM);

  DB_FindXAssetHeader(FS_ASSET_TYPE_RAWFILE, FS_DEFAULT_CONFIG, 1);
  // A default asset in place of the config means that the folder lacks it.
  if (DB_IsXAssetDefault(FS_ASSET_TYPE_RAWFILE, FS_DEFAULT_CONFIG)) {
    if (!g_fs.lastValidBase[0]) {
      FS_MissingStartFile(FS_DEFAULT_CONFIG);
      return;
    }
    Dvar_SetString(g_fs.basepath, g_fs.lastValidBase);
    Dvar_SetString(g_fs.gameDvar, g_fs.lastValidGame);
    // Cleared before the nested restart, so a second failure ends in the fatal error above instead
    // of recursing without end.
    g_fs.lastValidBase[0] = 0;
    g_fs.lastValidGame[0] = 0;
    FS_Restart(tag, checksumFeed);
    Com_Error(ERR_DROP, "Invalid game folder\n");
    return;
  }
  // The player config runs again just when the game folder differs from the last valid one, so
  // this must come before FS_StoreLastValid.
  if (I_stricmp(Dvar_GetString(g_fs.gameDvar), g_fs.lastValidGame) && !Com_IsSafeMode()) {
    char text[64];
    I_snprintf(text, sizeof(text), "exec %s\n", FS_PLAYER_CONFIG);
    CmdBuf_AddText(0, text);
  }
  FS_StoreLastValid();
}

uint32_t FS_ChecksumFeed() { return static_cast<uint32_t>(g_fs.checksumFeed); }

bool FS_NeedsRestart(int checksumFeed) {
  // No restart under a running local server.
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) return false;
  // FS_AddSearchPaths clears the modified flag, so a set flag means a change since the last build.
  return (g_fs.gameDvar && g_fs.gameDvar->modified) || checksumFeed != g_fs.checksumFeed;
}
