#include "core/config/config_files.h"

#include <cstdlib>
#include <cstring>

#include "client/cl_keys.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/text/q_path.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"

// "seta 0x12345678 " and the two quotes around the value.
constexpr int CONFIG_SETA_LINE_OVERHEAD = 18;

// Only these lines run from the player's own files, whatever else the files hold.
static const char* const s_configLinePrefixes[] = {"unbindall", "bind ", "seta "};

struct ConfigGlobals {
  bool writerEnabled;
};

static ConfigGlobals s_config;

// ---- exec ----

// Whatever way the execution ends, an error included, the guard goes back up and the text is
// given back: a protected variable must not stay open to console changes after a failed file.
struct ConfigFilteredRun {
  void* text;
  explicit ConfigFilteredRun(void* t) : text(t) { Dvar_SetConfigFileGuard(0); }
  ~ConfigFilteredRun() {
    Dvar_SetConfigFileGuard(1);
    FS_FreeFile(text);
  }
};

void Cmd_ExecFilteredLine(int localClient, int controller, const char* line) {
  for (const char* prefix : s_configLinePrefixes) {
    if (I_strnicmp(line, prefix, static_cast<int>(strlen(prefix))) == 0) {
      Cmd_ExecuteString(localClient, controller, line);
      return;
    }
  }
}

// A NUL byte would end the text there and every setting after it would be lost (and dropped
// from the file at its next rewrite): it ends its line instead.
static void Cmd_NulBytesToLineBreaks(void* text, int length) {
  char* chars = static_cast<char*>(text);
  for (int i = 0; i < length; i++) {
    if (chars[i] == '\0') {
      chars[i] = '\n';
    }
  }
}

bool Cmd_ExecFilteredFile(int localClient, int controller, const char* path) {
  void* text = nullptr;
  const int length = FS_ReadFile(path, &text);
  if (length < 0 || !text) {
    return false;
  }
  ConfigFilteredRun run(text);
  Cmd_NulBytesToLineBreaks(text, length);
  CmdBuf_ExecuteText(localClient, controller, static_cast<const char*>(text),
                     Cmd_ExecFilteredLine);
  return true;
}

struct ConfigRawRun {
  void* text;
  void (*release)(void*);
  ~ConfigRawRun() { release(text); }
};

static void Cmd_RunRawText(int controller, char* chars, int length) {
  Cmd_NulBytesToLineBreaks(chars, length);
  if (strlen(chars) >= static_cast<size_t>(CONFIG_RAW_FILE_MAX)) {
    chars[CONFIG_RAW_FILE_MAX - 1] = '\0';
  }
  CmdBuf_ExecuteText(0, controller, chars, Cmd_ExecuteString);
}

// Other configuration files are raw-file assets of the loaded zones; one that no zone holds
// is read as a loose file through the file system (a player's own files). Either is held to
// the size of the raw-file buffer.
static void Cmd_ExecRawFile(int controller, const char* path) {
  if (!DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, path)) {
    const RawFile* rawfile =
        static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, path, 0));
    const int size = rawfile ? DB_GetRawFileBufferSize(rawfile) : 0;
    if (size <= 0) {
      return;
    }
    char* chars = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (!chars) {
      return;
    }
    ConfigRawRun run{chars, free};
    DB_InflateRawFile(rawfile, chars, size);
    Cmd_RunRawText(controller, chars, static_cast<int>(strlen(chars)));
    return;
  }
  void* text = nullptr;
  const int length = FS_ReadFile(path, &text);
  if (length < 0 || !text) {
    return;
  }
  ConfigRawRun run{text, FS_FreeFile};
  Cmd_RunRawText(controller, static_cast<char*>(text), length);
}

void Cmd_ExecHandler() {
  if (Cmd_Argc() != 2) {
    return;
  }
  char path[CONFIG_MAX_EXEC_NAME + 1];
  I_strncpy(path, Cmd_GetArg(1), sizeof(path));
  Com_DefaultExtension(path, sizeof(path), ".cfg");
  const int controller = Cmd_ControllerIndex();
  const char* file = Com_SkipPath(path);
  if (I_stricmp(file, CONFIG_FILE) == 0) {
    Cmd_ExecFilteredFile(0, controller, path);
  } else if (I_stricmp(file, CONFIG_KEYS_FILE) == 0) {
    if (!Cmd_ExecFilteredFile(0, controller, path)) {
      Cmd_ExecFilteredFile(0, controller, "keys.cfg");
    }
  } else {
    Cmd_ExecRawFile(controller, path);
  }
}

// ---- start-up ----

void Com_ExecStartupConfigs(int controller, bool safeMode) {
  Dvar_SetStartupRestriction(true);
  CmdBuf_AddText(0, "exec default_mp.cfg\n");
  CmdBuf_AddText(0, "exec keys_mp.cfg\n");
  CmdBuf_AddText(0, "exec config_mp.cfg\n");
  CmdBuf_Execute(0, controller);
  if (safeMode) {
    CmdBuf_AddText(0, "exec safemode_mp.cfg\n");
    CmdBuf_Execute(0, controller);
  }
  Dvar_SetStartupRestriction(false);
  CmdBuf_Execute(0, controller);
  // Reading the files back must not count as a change to write.
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
}

// ---- writing ----

// The value inside quotes as the tokenizer reads it back: a quote and the backslashes right
// before it are escaped, and so are the backslashes that end the value. A line break cannot
// be in any value that "set" gives (it would end the line), and one from code is left out
// rather than let the rest run as a line of its own.
int Dvar_QuoteValue(const char* value, char* out, int size) {
  int len = 0;
  int backslashes = 0;
  for (const char* c = value;; c++) {
    if (*c == '\n' || *c == '\r') continue;
    const bool end = !*c;
    const int extra = (*c == '"' || end) ? backslashes + (end ? 0 : 1) : 0;
    if (len + extra + 1 >= size) return -1;
    for (int i = 0; i < extra; i++) out[len++] = '\\';
    if (end) break;
    out[len++] = *c;
    backslashes = *c == '\\' ? backslashes + 1 : 0;
  }
  out[len] = '\0';
  return len;
}

static void Dvar_WriteArchived(Dvar* dvar, void* userData) {
  if (!(dvar->flags & DVAR_ARCHIVE)) {
    return;
  }
  const int h = *static_cast<int*>(userData);
  // The line must be read back whole. Escaping at most doubles a value, so every value that
  // "set" can hold fits; only a longer one from code could not, and it is not written.
  char value[CMD_LINE_BUFFER_SIZE - CONFIG_SETA_LINE_OVERHEAD];
  if (Dvar_QuoteValue(Dvar_GetLatchedText(dvar), value, sizeof(value)) < 0) {
    return;
  }
  char line[CMD_LINE_BUFFER_SIZE + 1];
  const int length = I_snprintf(line, sizeof(line), "seta %s \"%s\"\n", Dvar_HashToText(dvar), value);
  FS_WriteToHandle(line, length, h);
}

void Dvar_WriteVariables(int fileHandle) { Dvar_ForEach(Dvar_WriteArchived, &fileHandle); }

static void Com_WriteConfigBody(int h) {
  FS_Printf(h, "%s", CONFIG_FIRST_LINE);
  Dvar_WriteVariables(h);
}

static void Com_WriteKeysBody(int h) {
  FS_Printf(h, "%s", CONFIG_FIRST_LINE);
  FS_Printf(h, "unbindall\n");
  CL_WriteKeyBindings(0, h);
}

// The new text goes to a temporary file beside the old one, which it replaces only once it
// is completely on disk: a crash or a full disk leaves the old file as it was.
static void Com_WriteConfigFileSafely(const char* name, void (*writeBody)(int h)) {
  char tempName[MAX_OSPATH];
  I_snprintf(tempName, sizeof(tempName), "%s.tmp", name);
  const int h = FS_FOpenFileWriteToDir(tempName, CONFIG_FOLDER);
  if (!h) {
    return;
  }
  bool ok;
  try {
    writeBody(h);
    ok = FS_CloseHandleSynced(h);
  } catch (...) {
    FS_CloseHandle(h);
    FS_DeleteInGameFolder(tempName, CONFIG_FOLDER);
    throw;
  }
  if (!ok || !FS_RenameInDir(tempName, name, CONFIG_FOLDER)) {
    FS_DeleteInGameFolder(tempName, CONFIG_FOLDER);
  }
}

void Com_SetConfigWriterEnabled(bool enabled) { s_config.writerEnabled = enabled; }

void Com_WriteConfiguration() {
  if (!s_config.writerEnabled || !(Dvar_GetModifiedFlags() & DVAR_ARCHIVE)) {
    return;
  }
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
  Com_WriteConfigFileSafely(CONFIG_FILE, Com_WriteConfigBody);
  Com_WriteConfigFileSafely(CONFIG_KEYS_FILE, Com_WriteKeysBody);
}
