/*
 * Splits paths by scanning for separators and dots, and matches text against a wildcard pattern
 * without regard to case. The scans return pointers into the caller's string, the writers fill the
 * caller's buffer, and no state is kept between calls.
 */
#include "core/text/q_path.h"

#include <cctype>
#include <cstring>

#include "core/text/q_string.h"

static bool Com_IsPathSeparator(char c) { return c == '/' || c == '\\'; }

const char* Com_GetExtension(const char* path) {
  const char* dot = nullptr;
  const char* p = path;
  for (; *p; p++) {
    if (Com_IsPathSeparator(*p)) {
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  // Without an extension this is the terminator, so Com_StripExtension keeps the whole path:
  // "a.b/c" gives length 5.
  return dot ? dot : p;
}

const char* Com_SkipPath(const char* path) {
  const char* last = path;
  for (const char* p = path; *p; p++) {
    if (Com_IsPathSeparator(*p)) {
      last = p + 1;
    }
  }
  return last;
}

void Com_StripExtension(const char* path, char* out) {
  size_t len = static_cast<size_t>(Com_GetExtension(path) - path);
  // memmove lets out and path be the same buffer.
  memmove(out, path, len);
  out[len] = '\0';
}

void Com_DefaultExtension(char* path, int size, const char* extension) {
  int len = static_cast<int>(strlen(path));
  // Index 0 is not looked at, so ".cfg" still gets an extension.
  for (int i = len - 1; i >= 1; i--) {
    if (path[i] == '/') {
      break;
    }
    if (path[i] == '.') {
      return;
    }
  }
  // Appended in place: a copy through a short buffer would cut long paths.
  if (len >= size - 1) {
    return;
  }
  I_snprintf(path + len, size - len, "%s", extension);
}

static int Com_LowerChar(char c) { return tolower(static_cast<unsigned char>(c)); }

int Com_MatchWildcard(const char* pattern, const char* text) {
  for (;;) {
    char p = *pattern;
    if (p == '*') {
      if (!pattern[1]) {
        return 0;
      }
      // The star takes one more character per nested call; when that fails, it matches nothing
      // here.
      if (*text && Com_MatchWildcard(pattern, text + 1) == 0) {
        return 0;
      }
      pattern++;
      continue;
    }
    char t = *text;
    if (p == '?' && t) {
      pattern++;
      text++;
      continue;
    }
    if (p == '?') {
      return 1;
    }
    int lp = Com_LowerChar(p);
    int lt = Com_LowerChar(t);
    if (lp != lt) {
      return lp < lt ? -1 : 1;
    }
    if (!p) {
      return 0;
    }
    pattern++;
    text++;
  }
}
