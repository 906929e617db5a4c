#include "core/text/info_string.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"

struct InfoValueBuffers {
  char text[2][INFO_VALUE_BUFFER_SIZE];
  int index;
};

// One pair for the main thread and one for the server thread. Every other thread has a pair
// of its own: with one shared pair, two workers reading info values at once would overwrite
// each other's result.
static InfoValueBuffers s_infoValues[2];
static thread_local InfoValueBuffers t_infoValues;

static char* Info_NextValueBuffer() {
  InfoValueBuffers& pair = Sys_IsMainThread()     ? s_infoValues[0]
                           : Sys_IsServerThread() ? s_infoValues[1]
                                                  : t_infoValues;
  pair.index ^= 1;
  return pair.text[pair.index];
}

// Copies the run up to the next backslash or the end; a run too long for the buffer is an
// error (key or value alike).
static bool Info_CopyField(const char** cursor, char* out) {
  const char* start = *cursor;
  const char* end = start;
  while (*end && *end != '\\') {
    end++;
  }
  const int length = static_cast<int>(end - start);
  if (length >= INFO_VALUE_BUFFER_SIZE) {
    Com_Error(ERR_DROP,
              "\x1f"
              "Info_ValueForKey: oversize key %d",
              length);
    return false;
  }
  memcpy(out, start, static_cast<size_t>(length));
  out[length] = '\0';
  *cursor = end;
  return true;
}

const char* Info_ValueForKey(const char* info, uint32_t keyHash) {
  if (!info || keyHash == 0) {
    return "";
  }
  char* buffer = Info_NextValueBuffer();
  const char* p = info;
  if (*p == '\\') {
    p++;
  }
  for (;;) {
    if (!Info_CopyField(&p, buffer)) {
      return "";
    }
    if (!*p) {
      return "";
    }
    p++;
    uint32_t hash = Dvar_HashName(buffer);
    if (!Info_CopyField(&p, buffer)) {
      return "";
    }
    if (hash == keyHash) {
      return buffer;
    }
    if (!*p) {
      return "";
    }
    p++;
  }
}

static void Info_RemoveKeyN(char* info, const char* key, int limit, const char* error) {
  if (strnlen(info, static_cast<size_t>(limit)) >= static_cast<size_t>(limit)) {
    Com_Error(ERR_DROP, "\x1f%s", error);
    return;
  }
  if (strchr(key, '\\')) {
    return;
  }
  char* s = info;
  for (;;) {
    char* start = s;
    if (*s == '\\') {
      s++;
    }
    const char* k = s;
    while (*s && *s != '\\') {
      s++;
    }
    if (!*s) {
      return;
    }
    size_t keyLen = static_cast<size_t>(s - k);
    s++;
    while (*s && *s != '\\') {
      s++;
    }
    if (keyLen == strlen(key) && strncmp(k, key, keyLen) == 0) {
      memmove(start, s, strlen(s) + 1);
      return;
    }
    if (!*s) {
      return;
    }
  }
}

void Info_RemoveKey(char* info, const char* key) {
  Info_RemoveKeyN(info, key, MAX_INFO_STRING, "Info_RemoveKey: oversize infostring");
}

void Info_RemoveKey_Big(char* info, const char* key) {
  Info_RemoveKeyN(info, key, BIG_INFO_STRING, "Info_RemoveKey_Big: oversize infostring");
}

// Every pair whose key names the hash goes, whatever the key's spelling: a set must never
// leave an older pair in front of the new one.
static void Info_RemoveHashedKeys(char* info, uint32_t keyHash) {
  char* s = info;
  while (*s) {
    char* start = s;
    if (*s == '\\') {
      s++;
    }
    char* k = s;
    while (*s && *s != '\\') {
      s++;
    }
    if (!*s) {
      return;
    }
    char saved = *s;
    *s = '\0';
    bool match = Dvar_HashName(k) == keyHash;
    *s = saved;
    s++;
    while (*s && *s != '\\') {
      s++;
    }
    if (match) {
      memmove(start, s, strlen(s) + 1);
      s = start;
    }
  }
}

static void Info_SetValueForKeyN(char* info, uint32_t keyHash, const char* value, int limit,
                                 void (*removeKey)(char*, const char*)) {
  if (strnlen(info, static_cast<size_t>(limit)) >= static_cast<size_t>(limit)) {
    return;
  }
  // The cleaned value and the formatted pair live in static buffers: the big form's
  // 16 KiB would weigh on the thread's stack.
  static thread_local char cleaned[BIG_INFO_STRING];
  static thread_local char pair[BIG_INFO_STRING];
  int len = 0;
  for (int i = 0; value[i] && i < limit - 1; i++) {
    char c = value[i];
    if (c != '"' && c != ';' && c != '\\') {
      cleaned[len++] = c;
    }
  }
  cleaned[len] = '\0';

  char key[16];
  I_snprintf(key, sizeof(key), "0x%08X", keyHash);
  removeKey(info, key);
  Info_RemoveHashedKeys(info, keyHash);
  if (!cleaned[0]) {
    return;
  }
  int pairLen = I_snprintf(pair, limit, "\\%s\\%s", key, cleaned);
  if (pairLen < 0 || pairLen >= limit) {
    return;
  }
  size_t infoLen = strlen(info);
  if (infoLen + static_cast<size_t>(pairLen) + 1 > static_cast<size_t>(limit)) {
    return;
  }
  memcpy(info + infoLen, pair, static_cast<size_t>(pairLen) + 1);
}

void Info_SetValueForKey(char* info, uint32_t keyHash, const char* value) {
  Info_SetValueForKeyN(info, keyHash, value, MAX_INFO_STRING, Info_RemoveKey);
}

void Info_SetValueForKey_Big(char* info, uint32_t keyHash, const char* value) {
  Info_SetValueForKeyN(info, keyHash, value, BIG_INFO_STRING, Info_RemoveKey_Big);
}

void Info_NextPair(const char** cursor, char* key, char* value) {
  const char* s = *cursor;
  if (*s == '\\') {
    s++;
  }
  char* out = key;
  while (*s && *s != '\\') {
    *out++ = *s++;
  }
  *out = '\0';
  value[0] = '\0';
  if (!*s) {
    *cursor = s;
    return;
  }
  s++;
  out = value;
  while (*s && *s != '\\') {
    *out++ = *s++;
  }
  *out = '\0';
  *cursor = s;
}

void Info_CopyKeys(char* destination, const char* source, const uint32_t* keyHashes, int count) {
  char value[MAX_INFO_STRING];
  for (int i = 0; i < count; i++) {
    I_strncpy(value, Info_ValueForKey(source, keyHashes[i]), sizeof(value));
    Info_SetValueForKey(destination, keyHashes[i], value);
  }
}

bool Info_IsValidValue(const char* text) { return !strchr(text, '"') && !strchr(text, ';'); }

uint32_t Info_HashKeyName(const char* name) {
  if (strpbrk(name, "\\;\"")) {
    return 0;
  }
  return Dvar_HashName(name);
}
