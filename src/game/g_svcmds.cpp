#include "game/g_svcmds.h"

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_console.h"
#include "core/text/q_string.h"

namespace {

constexpr int G_IPFILTER_PART_DIGITS = 127;
constexpr int G_IPFILTER_ENTRY_SIZE = 17;  // "255.255.255.255 " and its terminator

struct IPFilterTable {
  IPFilter filters[G_MAX_IPFILTERS];
  int count;  // slots in use or freed; free slots inside it are reused first
};
IPFilterTable s_ipFilters;

// The first free slot within the count, or a new one past it; null when the table is full.
IPFilter* G_TakeIPFilterSlot() {
  for (int i = 0; i < s_ipFilters.count; i++) {
    if (s_ipFilters.filters[i].compare == G_IPFILTER_FREE) return &s_ipFilters.filters[i];
  }
  if (s_ipFilters.count >= G_MAX_IPFILTERS) return nullptr;
  return &s_ipFilters.filters[s_ipFilters.count++];
}

// Parses into a taken slot; a refused text frees it again.
void G_FillIPFilterSlot(IPFilter* slot, const char* text) {
  if (!G_ParseIPFilter(text, slot)) slot->compare = G_IPFILTER_FREE;
}

int G_FormatIPFilter(const IPFilter* filter, char* out, int size) {
  const uint32_t c = filter->compare;
  return std::snprintf(out, static_cast<size_t>(size), "%i.%i.%i.%i ", static_cast<int>(c & 0xFF),
                       static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF),
                       static_cast<int>(c >> 24 & 0xFF));
}

int G_IPFilterTextLength() {
  int length = 0;
  char entry[G_IPFILTER_ENTRY_SIZE];
  for (int i = 0; i < s_ipFilters.count; i++) {
    if (s_ipFilters.filters[i].compare != G_IPFILTER_FREE) length += G_FormatIPFilter(&s_ipFilters.filters[i], entry, sizeof(entry));
  }
  return length;
}

// The list lives in "g_banIPs" between levels: a filter whose text it could not hold would
// vanish at the next level start, so it is refused with a message. A filter already in the
// table (the one being placed) is counted once.
bool G_IPFilterFits(const IPFilter* filter, const char* who, const char* text) {
  char entry[G_IPFILTER_ENTRY_SIZE];
  int length = G_IPFilterTextLength();
  const bool inTable = filter >= s_ipFilters.filters && filter < s_ipFilters.filters + G_MAX_IPFILTERS;
  if (!inTable) length += G_FormatIPFilter(filter, entry, sizeof(entry));
  if (length <= G_IPFILTER_TEXT_LIMIT) return true;
  char message[160];
  std::snprintf(message, sizeof(message), "%s: g_banIPs holds %i characters; filter %.32s not kept\n", who,
                G_IPFILTER_TEXT_LIMIT, text);
  Sys_Print(message);
  return false;
}

}  // namespace

bool G_ParseIPFilter(const char* text, IPFilter* out) {
  uint8_t compare[4] = {};
  uint8_t mask[4] = {};
  const char* p = text;
  for (int part = 0; part < 4; part++) {
    if (*p < '0' || *p > '9') return false;
    // Long digit runs would overflow an int: the byte is the value modulo 256 either way.
    unsigned value = 0;
    for (int digits = 0; digits < G_IPFILTER_PART_DIGITS && *p >= '0' && *p <= '9'; digits++, p++) {
      value = (value * 10 + static_cast<unsigned>(*p - '0')) & 0xFF;
    }
    compare[part] = static_cast<uint8_t>(value);
    mask[part] = value ? 0xFF : 0;
    if (!*p) break;
    p++;
  }
  out->compare = 0;
  out->mask = 0;
  for (int i = 0; i < 4; i++) {
    out->compare |= static_cast<uint32_t>(compare[i]) << (8 * i);
    out->mask |= static_cast<uint32_t>(mask[i]) << (8 * i);
  }
  return true;
}

void G_WriteIPFilters() {
  char text[G_IPFILTER_TEXT_LIMIT + 1];
  int length = 0;
  text[0] = '\0';
  for (int i = 0; i < s_ipFilters.count; i++) {
    if (s_ipFilters.filters[i].compare == G_IPFILTER_FREE) continue;
    char entry[G_IPFILTER_ENTRY_SIZE];
    const int n = G_FormatIPFilter(&s_ipFilters.filters[i], entry, sizeof(entry));
    if (length + n > G_IPFILTER_TEXT_LIMIT) break;  // refused when added; a loaded table fits
    std::memcpy(text + length, entry, static_cast<size_t>(n) + 1);
    length += n;
  }
  Dvar_SetStringByHash(G_DVAR_BAN_IPS, "g_banIPs", text);
}

void G_LoadIPFilters() {
  s_ipFilters.count = 0;
  char text[G_IPFILTER_TEXT_LIMIT + 1];
  const char* value = Dvar_GetStringByHash(G_DVAR_BAN_IPS);
  I_strncpy(text, value ? value : "", sizeof(text));
  char* p = text;
  for (;;) {
    while (*p == ' ') p++;
    char* end = std::strchr(p, ' ');
    if (!*p || !end) break;  // a word is taken only when a space follows it
    *end = '\0';
    IPFilter* slot = G_TakeIPFilterSlot();
    if (slot) {
      G_FillIPFilterSlot(slot, p);
      if (slot->compare != G_IPFILTER_FREE && !G_IPFilterFits(slot, "g_banIPs", p)) slot->compare = G_IPFILTER_FREE;
      G_WriteIPFilters();
    }
    p = end + 1;
  }
}

void G_AddIPFilter() {
  if (Cmd_Argc() < 2) return;
  char address[G_IPFILTER_TEXT_LIMIT + 1];
  I_strncpy(address, Cmd_GetArg(1), sizeof(address));
  IPFilter parsed;
  if (!G_ParseIPFilter(address, &parsed)) return;
  if (!G_IPFilterFits(&parsed, "addip", address)) return;
  IPFilter* slot = G_TakeIPFilterSlot();
  if (!slot) return;
  *slot = parsed;
  G_WriteIPFilters();
}

void G_RemoveIPFilter() {
  if (Cmd_Argc() < 2) return;
  IPFilter parsed;
  if (!G_ParseIPFilter(Cmd_GetArg(1), &parsed)) return;
  for (int i = 0; i < s_ipFilters.count; i++) {
    IPFilter* f = &s_ipFilters.filters[i];
    if (f->compare != G_IPFILTER_FREE && f->mask == parsed.mask && f->compare == parsed.compare) {
      f->compare = G_IPFILTER_FREE;
      break;
    }
  }
  G_WriteIPFilters();
}

bool G_ServerConsoleCommand() {
  const char* cmd = Cmd_Argc() > 0 ? Cmd_GetArg(0) : "";
  if (!I_stricmp(cmd, "addip")) {
    G_AddIPFilter();
    return true;
  }
  if (!I_stricmp(cmd, "removeip")) {
    G_RemoveIPFilter();
    return true;
  }
  if (!I_stricmp(cmd, "listip")) {
    // Executing the variable's name prints its value.
    CmdBuf_InsertText(0, "g_banIPs\n");
    return true;
  }
  return false;
}

int G_GetIPFilterCount() { return s_ipFilters.count; }
const IPFilter* G_GetIPFilters() { return s_ipFilters.filters; }
