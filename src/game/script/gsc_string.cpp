/*
 * Implements string and type-test builtins that read arguments from the script VM and push one
 * result. Text is built in stack buffers of GSC_STRING_BUFFER bytes, and the substring, lower-case
 * and split functions raise an error when it does not fit. Arguments must be read before the first
 * push releases them; GScr_StrTok pushes repeatedly and therefore holds its strings by reference.
 */
#include "game/script/gsc_string.h"

#include <climits>
#include <cstring>

#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Holds an argument's string while results are pushed: the first push releases the call's
// arguments, and with them possibly the last reference to the text.
struct GScrHeldString {
  // Zero stands for no string: no reference is taken or released, and Text gives "".
  uint32_t id;
  explicit GScrHeldString(uint32_t index) : id(Scr_GetConstString(index)) {
    if (id) SL_AddRefToString(id);
  }
  ~GScrHeldString() {
    if (id) SL_RemoveRefToString(id);
  }
  // A copy would release the same reference a second time.
  GScrHeldString(const GScrHeldString&) = delete;
  GScrHeldString& operator=(const GScrHeldString&) = delete;
  const char* Text() const { return id ? SL_ConvertToString(id) : ""; }
};

// The text of an argument; "" when the refusal of a wrong type returns.
const char* GScr_TextArg(uint32_t index) {
  const char* text = Scr_GetString(index);
  return text ? text : "";
}

const char* GScr_ITextArg(uint32_t index) {
  const char* text = Scr_GetIString(index);
  return text ? text : "";
}

}  // namespace

void GScr_IsSubStr() {
  const char* text = GScr_TextArg(0);
  const char* part = GScr_TextArg(1);
  // An empty part is found in any text and gives 1.
  Scr_AddInt(std::strstr(text, part) ? 1 : 0);
}

void GScr_StringEndsWith() {
  const char* text = GScr_TextArg(0);
  const char* suffix = GScr_TextArg(1);
  const size_t n = std::strlen(text);
  const size_t k = std::strlen(suffix);
  // The length test comes first, so the pointer never falls before the text. An empty suffix
  // matches.
  Scr_AddInt(k <= n && std::memcmp(text + n - k, suffix, k) == 0 ? 1 : 0);
}

void GScr_GetSubStr() {
  const char* text = GScr_TextArg(0);
  const int32_t start = Scr_GetInt(1);
  // The end is exclusive: "hello" with 1 and 3 gives "el".
  const int32_t end = Scr_GetNumParam() > 2 ? Scr_GetInt(2) : INT_MAX;
  char buffer[GSC_STRING_BUFFER];
  int n = 0;
  const size_t length = std::strlen(text);
  // A start equal to the length is allowed and gives "", as do negative starts and those beyond
  // the end.
  if (start >= 0 && static_cast<size_t>(start) <= length) {
    for (int32_t i = start; text[i] && i < end; i++) {
      if (n == GSC_STRING_BUFFER - 1) {
        Scr_Error();
        return;
      }
      buffer[n++] = text[i];
    }
  }
  buffer[n] = '\0';
  Scr_AddString(buffer);
}

void GScr_ToLower() {
  const uint32_t id = Scr_GetConstString(0);
  const char* text = id ? SL_ConvertToString(id) : "";
  char buffer[GSC_STRING_BUFFER];
  bool changed = false;
  int n = 0;
  for (;; n++) {
    // Tested before the write; the terminator is copied too, so it must also fit.
    if (n == GSC_STRING_BUFFER) {
      Scr_Error();
      return;
    }
    const char c = text[n];
    buffer[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    changed |= buffer[n] != c;
    if (!c) break;
  }
  if (changed) {
    Scr_AddString(buffer);
  } else {
    // Unchanged text is returned as the same string, without making a new one.
    Scr_AddConstString(id);
  }
}

void GScr_StrTok() {
  const GScrHeldString text(0);
  const GScrHeldString delimiters(1);
  const char* t = text.Text();
  const char* d = delimiters.Text();
  // Every token is measured before anything is pushed: a refused call leaves no array behind.
  int run = 0;
  for (const char* p = t; *p; p++) {
    // With no delimiters nothing splits, and the whole text counts as one run.
    run = *d && std::strchr(d, *p) ? 0 : run + 1;
    if (run == GSC_STRING_BUFFER) {
      Scr_Error();
      return;
    }
  }
  Scr_MakeArray();
  char token[GSC_STRING_BUFFER];
  int n = 0;
  for (const char* p = t;; p++) {
    const bool end = !*p;
    if (end || (*d && std::strchr(d, *p))) {
      // Empty tokens are dropped: "a,,b" split at "," gives two.
      if (n) {
        token[n] = '\0';
        Scr_AddString(token);
        Scr_AppendToArray();
        n = 0;
      }
      if (end) break;
      continue;
    }
    token[n++] = *p;
  }
}

void GScr_StrICmp() {
  int r;
  // The type of argument 0 decides how both arguments are read.
  const uint32_t type = Scr_GetType(0);
  if (type == VAR_STRING) {
    const char* a = GScr_TextArg(0);
    r = I_stricmp(a, GScr_TextArg(1));
  } else if (type == VAR_ISTRING) {
    const char* a = GScr_ITextArg(0);
    r = I_stricmp(a, GScr_ITextArg(1));
  } else {
    Scr_Error();
    return;
  }
  Scr_AddInt(r < 0 ? -1 : r > 0 ? 1 : 0);
}

void GScr_FormatThousands() {
  char buffer[GSC_STRING_BUFFER];
  Loc_FormatThousands(GScr_TextArg(0), buffer, sizeof(buffer));
  Scr_AddString(buffer);
}

void GScr_IsArray() { Scr_AddInt(Scr_GetType(0) == VAR_POINTER && Scr_GetObjectType(0) == VAR_ARRAY ? 1 : 0); }

void GScr_IsNumber() {
  const uint32_t type = Scr_GetType(0);
  // Text made of digits is still a string and gives 0.
  Scr_AddInt(type == VAR_FLOAT || type == VAR_INTEGER ? 1 : 0);
}

void GScr_IsVector() { Scr_AddInt(Scr_GetType(0) == VAR_VECTOR ? 1 : 0); }
