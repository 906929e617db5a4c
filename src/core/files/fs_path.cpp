/*
 * Cleans game paths, joins them into disk paths and creates the folders they need. Names from
 * outside pass through FS_SanitizeGamePath, then FS_TryBuildOSPath joins base, game folder and
 * name and reports a path that is too long; FS_BuildOSPath turns that report into a fatal error.
 * An empty game argument stands for the current folder in g_fs. The map helpers at the end work on
 * names alone.
 */
#include <cstring>

#include "core/files/fs.h"
#include "core/files/fs_local.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/text/q_string.h"
#include "platform/fs_disk.h"

static bool FS_IsSeparator(char c) { return c == '/' || c == '\\'; }

// Turns "\maps//mp/./a.gsc" into "maps/mp/a.gsc". A name with ".." or "::" is refused, as is one
// with nothing left, such as "/" or ".". The output never grows beyond the input, so the length
// test at the top is enough.
bool FS_SanitizeGamePath(const char* name, char* out) {
  out[0] = 0;
  if (!name || strlen(name) >= MAX_OSPATH || strstr(name, "..") || strstr(name, "::")) {
    return false;
  }
  while (FS_IsSeparator(*name)) name++;
  int length = 0;
  for (const char* p = name; *p; p++) {
    if (*p == '.' && (!p[1] || FS_IsSeparator(p[1]))) continue;
    if (FS_IsSeparator(*p)) {
      // A separator never starts the name or follows another one.
      if (!length || out[length - 1] == '/') continue;
      out[length++] = '/';
      continue;
    }
    out[length++] = *p;
  }
  out[length] = 0;
  return length > 0;
}

bool FS_TryBuildOSPath(const char* base, const char* game, const char* qpath, char* ospath) {
  if (!game || !game[0]) game = g_fs.gamedir;
  // The 2 counts the joining slashes, and >= leaves room for the terminator.
  if (strlen(base) + strlen(game) + strlen(qpath) + 2 >= MAX_OSPATH) {
    ospath[0] = 0;
    return false;
  }
  char joined[MAX_OSPATH];
  I_snprintf(joined, sizeof(joined), "%s/%s/%s", base, game, qpath);
  // Linux separates with '/'. A separator in the first position keeps the one after it, so a
  // network share's leading pair survives; elsewhere a run becomes one.
  int length = 0;
  for (const char* p = joined; *p; p++) {
    if (FS_IsSeparator(*p)) {
      // "//srv//x" becomes "//srv/x", while "/home//u" becomes "/home/u".
      if (length >= 2 && ospath[length - 1] == '/') continue;
      ospath[length++] = '/';
      continue;
    }
    ospath[length++] = *p;
  }
  ospath[length] = 0;
  return true;
}

void FS_BuildOSPath(const char* base, const char* game, const char* qpath, char* ospath) {
  if (!FS_TryBuildOSPath(base, game, qpath, ospath)) {
    Com_Error(ERR_FATAL, "\x1f" "FS_BuildOSPath: os path length exceeded\n");
  }
}

void FS_MakeOSPath(const char* base, const char* game, const char* qpath, char* ospath) {
  FS_BuildOSPath(base, game, qpath, ospath);
}

bool FS_IsRefusedOSPath(const char* ospath) {
  return strstr(ospath, "..") || strstr(ospath, "::");
}

// Returns true when the path is refused or too long and false otherwise, even if a folder could
// not be made. The part after the last separator is taken as the file: "/home/u/a.cfg" makes
// "/home" and "/home/u".
bool FS_CreateDirectories(const char* ospath) {
  if (FS_IsRefusedOSPath(ospath)) return true;
  char level[MAX_OSPATH];
  char resolved[MAX_OSPATH];
  const size_t length = strlen(ospath);
  if (length >= MAX_OSPATH) return true;
  // Starting at 1 skips the root slash, which would give an empty level.
  for (size_t i = 1; i < length; i++) {
    if (!FS_IsSeparator(ospath[i])) continue;
    memcpy(level, ospath, i);
    level[i] = 0;
    // An existing level under another case is the folder meant: no twin is created.
    if (!Plat_ResolvePathNoCase(level, resolved, sizeof(resolved)) && resolved[0]) {
      Sys_Mkdir(resolved);
    }
  }
  return false;
}

void FS_ConvertPathSeparators(char* path) {
  for (char* p = path; *p; p++) {
    if (*p == '\\' || *p == ':') *p = '/';
  }
}

// "so_ab_dome" gives "dome", "so_mp_dome" gives "mp_dome" and "sp_dome" gives "dome". Without a
// match rest is left alone, which is why FS_BuildMapPath sets name beforehand.
bool FS_StripMapPrefix(const char* name, const char** rest) {
  if (!I_strnicmp(name, "so_", 3)) {
    const char* after = name + 3;
    const char* underscore = strchr(after, '_');
    if (underscore) {
      *rest = !I_strnicmp(after, "mp_", 3) ? after : underscore + 1;
      return true;
    }
  }
  if (!I_strnicmp(name, "sp_", 3)) {
    *rest = name + 3;
    return true;
  }
  return false;
}

void FS_BuildMapPath(char* out, int size, const char* mapName) {
  const char* name = mapName;
  FS_StripMapPrefix(mapName, &name);
  I_snprintf(out, size, "maps/mp/%s.d3dbsp", name);
}

bool FS_IsMultiplayerMapName(const char* name, const char** out) {
  if (I_strnicmp(name, "mp_", 3)) return false;
  *out = name;
  return true;
}

const char* FS_GetCurrentGameFolder() { return g_fs.gamedir; }
