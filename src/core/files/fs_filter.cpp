/*
 * Matches a name against a wildcard filter by walking both strings from left to right. Com_Filter
 * reads the filter and hands '*' and '[' to helpers that move both pointers past what they
 * matched. A piece that fails ends the match at once, with no second attempt further on. Success
 * means the filter is used up, whatever is left of the name, so "ab" matches "abc". Com_FilterPath
 * runs the same match on normalised copies.
 */
#include "core/files/fs_filter.h"

#include <cstring>

#include "core/text/q_string.h"

constexpr int FS_FILTER_RUN_MAX = 1023;
constexpr int FS_FILTER_PATH_MAX = 64;

static int Com_FilterFold(int c, bool caseSensitive) {
  if (caseSensitive || c < 'a' || c > 'z') return c;
  return c - 'a' + 'A';
}

// '*': the literal run up to the next wildcard must occur further on; the match goes on after
// it. An empty run leaves the name where it is.
static bool Com_FilterStar(const char** filter, const char** name, bool caseSensitive) {
  char run[FS_FILTER_RUN_MAX + 1];
  int length = 0;
  // A run is cut at 1023 characters; Com_Filter then reads the rest as plain characters.
  const char* f = *filter + 1;
  while (*f && *f != '*' && *f != '?' && length < FS_FILTER_RUN_MAX) run[length++] = *f++;
  run[length] = 0;
  *filter = f;
  if (!length) return true;
  const char* hit = caseSensitive ? strstr(*name, run) : I_stristr(*name, run);
  if (!hit) return false;
  *name = hit + length;
  return true;
}

// A member at f: one character, "]]" for ']', or a range "x-y". Returns the member's length.
static int Com_FilterSetMember(const char* f, int c, bool caseSensitive, bool* hit) {
  if (f[0] == ']') {
    *hit = *hit || c == ']';
    return 2;
  }
  // "a-]]" is a range up to ']' and four long; in "a-]" the ']' closes the set, so 'a' and '-' are
  // single members.
  const bool rangeToDoubled = f[1] == '-' && f[2] == ']' && f[3] == ']';
  if (f[1] == '-' && f[2] && (f[2] != ']' || rangeToDoubled)) {
    const int low = Com_FilterFold(static_cast<unsigned char>(f[0]), caseSensitive);
    const int high = Com_FilterFold(static_cast<unsigned char>(f[2]), caseSensitive);
    *hit = *hit || (c >= low && c <= high);
    return rangeToDoubled ? 4 : 3;
  }
  *hit = *hit || c == Com_FilterFold(static_cast<unsigned char>(f[0]), caseSensitive);
  return 1;
}

static bool Com_FilterSet(const char** filter, const char** name, bool caseSensitive) {
  const char* f = *filter + 1;
  if (*f == '[') f++;
  const int c = Com_FilterFold(static_cast<unsigned char>(**name), caseSensitive);
  bool hit = false;
  // A lone ']' closes the set and "]]" does not, so Com_FilterSetMember may step over two
  // characters.
  while (*f && !(f[0] == ']' && f[1] != ']')) {
    f += Com_FilterSetMember(f, c, caseSensitive, &hit);
  }
  if (*f == ']') f++;
  *filter = f;
  // At the end of the name c is 0, and no set matches there.
  if (!hit || !**name) return false;
  (*name)++;
  return true;
}

bool Com_Filter(const char* filter, const char* name, bool caseSensitive) {
  while (*filter) {
    if (*filter == '*') {
      if (!Com_FilterStar(&filter, &name, caseSensitive)) return false;
    } else if (*filter == '?') {
      filter++;
      if (!*name) return !*filter;
      name++;
    } else if (*filter == '[') {
      if (!Com_FilterSet(&filter, &name, caseSensitive)) return false;
    } else {
      // The name's terminator differs from the filter character here, so name never moves past its
      // end.
      if (Com_FilterFold(static_cast<unsigned char>(*filter), caseSensitive) !=
          Com_FilterFold(static_cast<unsigned char>(*name), caseSensitive)) {
        return false;
      }
      filter++;
      name++;
    }
  }
  return true;
}

static void Com_FilterCopyPath(const char* text, char* out) {
  int i = 0;
  for (; text[i] && i < FS_FILTER_PATH_MAX - 1; i++) {
    out[i] = (text[i] == '\\' || text[i] == ':') ? '/' : text[i];
  }
  out[i] = 0;
}

bool Com_FilterPath(const char* filter, const char* name, bool caseSensitive) {
  char filterCopy[FS_FILTER_PATH_MAX];
  char nameCopy[FS_FILTER_PATH_MAX];
  Com_FilterCopyPath(filter, filterCopy);
  Com_FilterCopyPath(name, nameCopy);
  return Com_Filter(filterCopy, nameCopy, caseSensitive);
}
