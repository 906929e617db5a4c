// Script strings made from other texts and values: lower-cased copies, printed numbers and
// vectors, canonical file names.
#include <cstdio>
#include <cstring>

#include "core/platform/com_error.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"

// Only A to Z change, whatever the locale; bytes above 0x7F pass through as they are.
static char SL_ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

static void SL_CopyLowercase(char* out, const char* text, int size) {
  for (int i = 0; i < size; i++) out[i] = SL_ToLower(text[i]);
}

uint32_t SL_GetLowercaseStringOfLen(const char* text, uint32_t userMask, int size, int type) {
  // The size counts the terminator, so 8191 characters still fit the buffer exactly.
  if (size > SL_MAX_LOWERCASE_SIZE) Com_Error(ERR_DROP, "max string length exceeded: \"%s\"", text);
  char lower[SL_MAX_LOWERCASE_SIZE];
  SL_CopyLowercase(lower, text, size);
  return SL_GetStringOfSize(lower, userMask, size, type);
}

uint32_t SL_GetLowercaseString(const char* text, uint32_t userMask, int type) {
  return SL_GetLowercaseStringOfLen(text, userMask, static_cast<int>(strlen(text)) + 1, type);
}

uint32_t SL_FindLowercaseString(const char* text) {
  const size_t size = strlen(text) + 1;
  // An oversized text is reported as absent here, where the creating path raises an error.
  if (size > SL_MAX_LOWERCASE_SIZE) return 0;
  char lower[SL_MAX_LOWERCASE_SIZE];
  SL_CopyLowercase(lower, text, static_cast<int>(size));
  return SL_FindStringOfSize(lower, static_cast<int>(size));
}

uint32_t SL_GetStringForFloat(float value) {
  char text[64];
  // %g keeps six significant digits, so 1234567 becomes "1.23457e+06" and floats that differ only
  // beyond that share one string.
  snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return SL_GetStringOfType(text, 0, MT_TYPE_CONVERSION);
}

uint32_t SL_GetStringForInt(int value) {
  char text[16];
  snprintf(text, sizeof(text), "%i", value);
  return SL_GetStringOfType(text, 0, MT_TYPE_CONVERSION);
}

uint32_t SL_GetStringForVector(const float* value) {
  // A finite component takes at most 12 characters, as in "-1.17549e-38", so the whole text needs
  // at most 43 bytes.
  char text[128];
  snprintf(text, sizeof(text), "(%g, %g, %g)", static_cast<double>(value[0]), static_cast<double>(value[1]),
           static_cast<double>(value[2]));
  return SL_GetStringOfType(text, 0, MT_TYPE_CONVERSION);
}

uint32_t Scr_CreateCanonicalFilename(const char* name) {
  char canonical[SL_MAX_FILENAME_LENGTH + 1];
  const char* in = name;
  while (*in == '/' || *in == '\\') in++;
  int length = 0;
  for (; *in; in++) {
    // Backslashes turn into slashes before the tests below, so mixed runs collapse too:
    // "\Maps\/MP//A.gsc" gives "maps/mp/a.gsc".
    char c = SL_ToLower(*in == '\\' ? '/' : *in);
    // Without the unsigned cast, bytes above 0x7F would be negative where char is signed and be
    // dropped as control characters.
    if (static_cast<unsigned char>(c) < ' ') continue;
    if (c == '/' && length > 0 && canonical[length - 1] == '/') continue;
    // Tested only when a character is about to be stored, so skipped ones don't count towards the
    // limit.
    if (length == SL_MAX_FILENAME_LENGTH) {
      Com_Error(ERR_DROP, "\x1f" "Filename '%s' exceeds maximum length of %d", name, SL_MAX_FILENAME_LENGTH);
    }
    canonical[length++] = c;
  }
  canonical[length] = 0;
  return SL_GetStringOfType(canonical, 0, MT_TYPE_FILENAME);
}
