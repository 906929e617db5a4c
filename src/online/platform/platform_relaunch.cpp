/*
 * Turns a request to start one of two executables into a run address and then acts on that address
 * itself. Platform_RelaunchExecutable picks the app id by file name, encodes the arguments behind
 * it and gives the result to RunUrl, which parses it back, maps the id to a path and starts the
 * process. Encoder and parser must stay inverses, or the new process gets other arguments. The
 * last address and error stay in s_relaunch until the next relaunch.
 */
#include "online/platform/platform_relaunch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/platform/sys_paths.h"
#include "platform/process.h"

namespace {

struct PlatformRelaunchGlobals {
  char url[PLATFORM_RUN_URL_SIZE];
  int errorCode;
  char errorText[PLATFORM_RELAUNCH_ERROR_SIZE];
  bool (*starter)(const char* path, const char* arguments);
};
PlatformRelaunchGlobals s_relaunch;

// An array and not a pointer, so that sizeof less one gives the prefix length, 12.
constexpr const char PLATFORM_RUN_PREFIX[] = "steam://run/";

// Plain ASCII ranges, independent of the locale that isalnum follows; bytes from 128 up therefore
// get escaped.
bool IsAlphaNumeric(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* FileName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void SetError(int code, const char* text) {
  s_relaunch.errorCode = code;
  snprintf(s_relaunch.errorText, sizeof(s_relaunch.errorText), "%s", text);
}

// Which executable an app id names: this process's own for the multiplayer one, the single-player
// one beside it.
bool ExecutableOfApp(uint32_t appId, char* path, int size) {
  // snprintf returns the length it wanted, so a path cut short is refused, as is an empty one.
  if (appId == PLATFORM_MP_APP_ID) return snprintf(path, size, "%s", Plat_GetExecutablePath()) < size && path[0];
  if (appId == PLATFORM_SP_APP_ID) {
    return snprintf(path, size, "%s/%s", Sys_GetExeDirectory(), PLATFORM_SP_EXECUTABLE) < size;
  }
  return false;
}

// The shell's run of a platform address: the executable it names, started with the decoded
// argument text split at blanks; nothing of the address reaches a shell.
bool RunUrl(const char* url) {
  uint32_t appId = 0;
  char arguments[PLATFORM_RUN_URL_SIZE];
  // Decoding never lengthens the text, so a buffer of the address's size is enough.
  if (!Platform_ParseRunUrl(url, &appId, arguments, sizeof(arguments))) {
    SetError(EINVAL, "not a run address of this product");
    return false;
  }
  char path[1024];
  if (!ExecutableOfApp(appId, path, sizeof(path))) {
    SetError(ENOENT, "no executable for the app");
    return false;
  }
  if (s_relaunch.starter) return s_relaunch.starter(path, arguments);
  int code = 0;
  char text[PLATFORM_RELAUNCH_ERROR_SIZE] = "";
  if (Plat_StartProcess(path, arguments, &code, text, sizeof(text))) return true;
  SetError(code, text);
  return false;
}

}  // namespace

bool Platform_UrlEncode(const char* text, char* out, int size) {
  if (size <= 0) return false;
  out[0] = 0;
  int length = 0;
  // Read as unsigned so that byte 0xE9 becomes "%e9"; a negative char would print as eight digits.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; c++) {
    const int needed = IsAlphaNumeric(*c) ? 1 : 3;
    // Leaves room for the terminator: with size 4, "ab " stops at "ab" and returns false, since 2
    // + 3 >= 4.
    if (length + needed >= size) return false;
    if (needed == 1) {
      out[length++] = static_cast<char>(*c);
    } else {
      snprintf(out + length, 4, "%%%02x", *c);
      length += 3;
    }
    out[length] = 0;
  }
  return true;
}

bool Platform_ParseRunUrl(const char* url, uint32_t* appId, char* arguments, int size) {
  if (!url || size <= 0 || strncmp(url, PLATFORM_RUN_PREFIX, sizeof(PLATFORM_RUN_PREFIX) - 1) != 0) return false;
  const char* c = url + sizeof(PLATFORM_RUN_PREFIX) - 1;
  uint64_t id = 0;
  if (*c < '0' || *c > '9') return false;
  for (; *c >= '0' && *c <= '9'; c++) {
    id = id * 10 + static_cast<uint64_t>(*c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap however long the number is.
    if (id > 0xFFFFFFFFu) return false;
  }
  if (c[0] != '/' || c[1] != '/') return false;
  c += 2;
  int length = 0;
  while (*c) {
    int byte = static_cast<unsigned char>(*c);
    if (byte == '%') {
      // The second digit is read only after a good first one, so a "%" at the end of the text
      // never reads past the terminator.
      const int high = HexValue(c[1]);
      const int low = high < 0 ? -1 : HexValue(c[2]);
      if (low < 0) return false;
      byte = high * 16 + low;
      // "%00" would end the argument text early; a tab or line break is refused with it, so
      // arguments holding one cannot be relaunched.
      if (byte < 32 || byte == 127) return false;
      c += 3;
    } else if (IsAlphaNumeric(static_cast<unsigned char>(byte))) {
      c++;
    } else {
      return false;
    }
    if (length + 1 >= size) return false;
    arguments[length++] = static_cast<char>(byte);
  }
  arguments[length] = 0;
  *appId = static_cast<uint32_t>(id);
  return true;
}

bool Platform_RelaunchExecutable(const char* executable, const char* arguments) {
  // Clears the previous failure, so a success leaves code 0 and an empty text.
  SetError(0, "");
  const char* name = FileName(executable ? executable : "");
  uint32_t appId = 0;
  if (strcmp(name, PLATFORM_SP_EXECUTABLE) == 0) {
    appId = PLATFORM_SP_APP_ID;
  } else if (strcmp(name, PLATFORM_MP_EXECUTABLE) == 0 || strcmp(name, FileName(Plat_GetExecutablePath())) == 0) {
    appId = PLATFORM_MP_APP_ID;
  } else {
    SetError(ENOENT, "not an executable of this product");
    return false;
  }
  // For id 4100 the prefix is 18 characters, which leaves 1006 bytes for the encoded arguments and
  // their terminator.
  const int prefix = snprintf(s_relaunch.url, sizeof(s_relaunch.url), "%s%u//", PLATFORM_RUN_PREFIX, appId);
  // An address cut short would start the game with other arguments than asked for.
  if (!Platform_UrlEncode(arguments, s_relaunch.url + prefix, static_cast<int>(sizeof(s_relaunch.url)) - prefix)) {
    SetError(E2BIG, "the arguments are too long");
    return false;
  }
  return RunUrl(s_relaunch.url);
}

const char* Platform_GetRelaunchError(int* code) {
  if (code) *code = s_relaunch.errorCode;
  return s_relaunch.errorText;
}

void Platform_SetStarterForTest(bool (*start)(const char* path, const char* arguments)) { s_relaunch.starter = start; }
const char* Platform_GetRunUrlForTest() { return s_relaunch.url; }
