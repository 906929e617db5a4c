/*
 * Builds and keeps the ordered list of folders that file reads walk through. FS_AddSearchPaths
 * registers the path variables, then adds folders from the least to the most important, since a
 * plain entry goes to the front of the list. Each game folder may bring a localized subfolder,
 * which is linked behind the plain entries and skipped at lookup when its language is not current.
 * Adding a new plain folder also makes it g_fs.gamedir, the folder that writes use by default, so
 * the order of the calls decides both.
 */
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/files/fs.h"
#include "core/files/fs_local.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/text/q_string.h"
#include "playerdata/live_storage_stats.h"

FsGlobals g_fs;

// Path variables are kept as the process started them.
constexpr uint32_t FS_PATH_DVAR_FLAGS = DVAR_READONLY | 0x4000;

// ---- configuration variables ----

static bool FS_ValidateGameFolder(Dvar* dvar, DvarValue value) {
  const char* text = value.string ? value.string : "";
  // An empty folder is valid and means no mod; a null string is treated the same way.
  if (!text[0] || (!strstr(text, "..") && !strstr(text, "::"))) return true;
  LiveStorage_ClearStatsChanged(0);
  Com_Error(ERR_DROP, "ERROR: Invalid server value '%s' for '%s'\n\n", text,
            Dvar_HashToText(dvar));
  return false;
}

// Gives the folder one spelling: "Mods\MyMod" becomes "mods/mymod". Just ASCII letters are
// lowered.
static void FS_NormalizeGameFolder(Dvar* dvar) {
  char folder[MAX_OSPATH];
  I_strncpy(folder, Dvar_GetString(dvar), sizeof(folder));
  bool changed = false;
  for (char* p = folder; *p; p++) {
    const char c = *p;
    if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') *p = '/';
    changed = changed || *p != c;
  }
  if (changed) Dvar_SetString(dvar, folder);
}

void FS_RegisterDvars() {
  const char* cwd = Sys_Cwd();
  g_fs.debug = Dvar_RegisterInt(FS_DVAR_DEBUG, "", 0, 0, 2, 0);
  g_fs.copyFiles = Dvar_RegisterBool(FS_DVAR_COPY_FILES, "", false, DVAR_READONLY);
  g_fs.cdpath = Dvar_RegisterString(FS_DVAR_CD_PATH, "", "", DVAR_READONLY);
  // The base and home paths share the same default, and FS_AddSearchPaths then adds their folders
  // once.
  g_fs.basepath = Dvar_RegisterString(FS_DVAR_BASE_PATH, "", cwd, FS_PATH_DVAR_FLAGS);
  g_fs.basepath2 = Dvar_RegisterString(FS_DVAR_BASE_PATH_2, "", cwd, FS_PATH_DVAR_FLAGS);
  g_fs.basegame = Dvar_RegisterString(FS_DVAR_BASE_GAME, "", "", DVAR_READONLY);
  g_fs.gameDvar =
      Dvar_RegisterString(FS_DVAR_GAME, "", "", DVAR_READONLY | DVAR_SERVERINFO);
  // The spelling is settled before the domain function is attached.
  FS_NormalizeGameFolder(g_fs.gameDvar);
  Dvar_SetDomainFunc(g_fs.gameDvar, FS_ValidateGameFolder);
  g_fs.ignoreLocalized =
      Dvar_RegisterBool(FS_DVAR_IGNORE_LOCALIZED, "", false, DVAR_LATCH | DVAR_PROTECTED);
  g_fs.homepath = Dvar_RegisterString(FS_DVAR_HOME_PATH, "", cwd, FS_PATH_DVAR_FLAGS);
}

// ---- search paths ----

static bool FS_SameSearchPath(const FsSearchPath* search, const char* base, const char* dir) {
  return !I_stricmp(search->dir->path, base) && !I_stricmp(search->dir->gamedir, dir);
}

// Localized entries are searched after every other one, the later added first.
static void FS_LinkSearchPath(FsSearchPath* search) {
  // Adding plain A and B and localized X and Y, in that order, gives the list B, A, Y, X.
  if (!search->localized) {
    search->next = g_fs.searchPaths;
    g_fs.searchPaths = search;
    return;
  }
  // Walking the links rather than the entries lets an empty list and a new head be handled like
  // any other place.
  FsSearchPath** link = &g_fs.searchPaths;
  while (*link && !(*link)->localized) link = &(*link)->next;
  search->next = *link;
  *link = search;
}

static bool FS_LocalizedFolderHasContents(const char* base, const char* dir) {
  // Tested beforehand because FS_BuildOSPath raises a fatal error for a path that is too long,
  // while here the folder is simply left out.
  if (strlen(base) + strlen(dir) + 2 >= MAX_OSPATH) return false;
  char ospath[MAX_OSPATH];
  FS_BuildOSPath(base, dir, "", ospath);
  const size_t length = strlen(ospath);
  // The empty file name leaves a slash at the end, which is dropped before the folder is looked
  // up.
  if (length > 1 && ospath[length - 1] == '/') ospath[length - 1] = 0;
  return Sys_DirectoryHasContents(ospath);
}

// Adds one folder unless the same base and folder, compared without case, are already listed. A
// localized entry becomes a subfolder named after the language, such as "main/english", and is
// added just when it has contents. A duplicate returns before g_fs.gamedir is set, so adding a
// folder again neither moves it forward nor makes it current.
void FS_AddSearchPath(const char* base, const char* dir, bool localized, int language) {
  char folder[MAX_OSPATH];
  if (localized) {
    char name[FS_MAX_LANGUAGE_NAME + 1];
    I_strncpy(name, Loc_GetLanguageName(language), sizeof(name));
    if (I_snprintf(folder, sizeof(folder), "%s/%s", dir, name) >= MAX_OSPATH) return;
  } else {
    I_strncpy(folder, dir, sizeof(folder));
  }
  for (const FsSearchPath* search = g_fs.searchPaths; search; search = search->next) {
    if (FS_SameSearchPath(search, base, folder)) return;
  }
  if (localized) {
    if (!FS_LocalizedFolderHasContents(base, folder)) return;
  } else {
    I_strncpy(g_fs.gamedir, folder, sizeof(g_fs.gamedir));
  }
  FsSearchPath* search = new FsSearchPath{};
  search->dir = new FsDirectory{};
  I_strncpy(search->dir->path, base, sizeof(search->dir->path));
  I_strncpy(search->dir->gamedir, folder, sizeof(search->dir->gamedir));
  search->localized = localized;
  search->language = language;
  FS_LinkSearchPath(search);
}

void FS_AddGameDirectory(const char* base, const char* dir) {
  const int language = g_fs.language;
  // With a language other than 0 this call adds the plain folder, and the last call then finds it
  // listed and does nothing. The language stored in a plain entry has no effect on lookups, as
  // FS_SkipsSearchPath tests localized first.
  if (language) FS_AddSearchPath(base, dir, false, language);
  FS_AddSearchPath(base, dir, true, language);
  FS_AddSearchPath(base, dir, false, 0);
}

void FS_FreeSearchPaths() {
  while (FsSearchPath* search = g_fs.searchPaths) {
    // The head moves on before the entry is deleted, as next lives inside it.
    g_fs.searchPaths = search->next;
    delete search->dir;
    delete search;
  }
}

bool FS_SkipsSearchPath(const FsSearchPath* search) {
  if (!search->localized) return false;
  // Both values are read at each lookup, so a change applies without rebuilding the list.
  return Dvar_GetBool(g_fs.ignoreLocalized) || search->language != Loc_GetCurrentLanguage();
}

// Added from left to right and so searched from right to left: "raw" comes before "devraw_shared".
static const char* const s_fsDevFolders[] = {"devraw_shared", "devraw", "raw_shared", "raw"};

static void FS_AddDevFolders(const char* base) {
  for (const char* folder : s_fsDevFolders) FS_AddGameDirectory(base, folder);
}

// The base game folder and the game folder both come from below every base path.
static void FS_AddModFolder(const char* folder, const char* game, const char* base,
                            const char* home, const char* cd) {
  // A mod folder is added just on top of "main", and not when it names that same folder.
  if (!folder[0] || I_stricmp(game, "main") || !I_stricmp(folder, game)) return;
  if (cd[0]) FS_AddGameDirectory(cd, folder);
  if (base[0]) FS_AddGameDirectory(base, folder);
  // Home is added last and is therefore searched before the base path and the CD path.
  if (home[0] && I_stricmp(home, base)) FS_AddGameDirectory(home, folder);
}

// With base path alone, game "main" and mod "mods/x", files are looked up in mods/x, main,
// main_shared, players2, raw, raw_shared, devraw and devraw_shared, and g_fs.gamedir ends as
// "mods/x". Localized folders follow after all of these.
void FS_AddSearchPaths(const char* game) {
  FS_RegisterDvars();
  char base[MAX_OSPATH];
  char home[MAX_OSPATH];
  char cd[MAX_OSPATH];
  I_strncpy(base, Dvar_GetString(g_fs.basepath), sizeof(base));
  I_strncpy(home, Dvar_GetString(g_fs.homepath), sizeof(home));
  I_strncpy(cd, Dvar_GetString(g_fs.cdpath), sizeof(cd));
  if (base[0]) {
    FS_AddDevFolders(base);
    FS_AddGameDirectory(base, "players2");
  }
  // An equal home path is left out, since its folders would be duplicates of the base ones.
  const bool homeDiffers = home[0] && I_stricmp(home, base);
  if (homeDiffers) FS_AddDevFolders(home);
  if (cd[0] && I_stricmp(cd, base)) {
    FS_AddDevFolders(cd);
    FS_AddGameDirectory(cd, game);
  }
  if (base[0]) {
    char shared[MAX_OSPATH];
    I_snprintf(shared, sizeof(shared), "%s_shared", game);
    FS_AddGameDirectory(base, shared);
    FS_AddGameDirectory(base, game);
    if (homeDiffers) {
      FS_AddGameDirectory(home, shared);
      FS_AddGameDirectory(home, game);
    }
  }
  FS_AddModFolder(Dvar_GetString(g_fs.basegame), game, base, home, cd);
  // Comes last so that this folder is searched first and becomes the current one.
  FS_AddModFolder(Dvar_GetString(g_fs.gameDvar), game, base, home, cd);
  // The list now reflects the variable, so FS_NeedsRestart reacts to later changes alone.
  Dvar_ClearModified(g_fs.gameDvar);
}
