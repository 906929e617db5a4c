/*
 * Keeps a table of named message channels and, for each game-message window, a bit set of the
 * channels it shows. Opening a channel only claims a slot; a window's bits come from matching its
 * filter list against the names in the table at that moment. Channels must therefore be opened
 * before the lists are applied, and one opened later stays out of the windows until they are
 * applied again. Visibility tests then read only the table and the bits.
 */
#include "client/con_channels.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"

namespace {

// The order is fixed: an empty table hands out slots from 0 upwards, so a name's position here is
// its channel number. "obituary" is sixth and must stay at 5 to agree with CON_CHANNEL_OBITUARY.
const char* const kDefaultChannels[CON_DEFAULT_CHANNEL_COUNT] = {
    "dontfilter", "error",       "gamenotify", "boldgame",        "subtitle",         "obituary",
    "logfile_only", "console_only", "gfx",      "sound",           "files",            "devgui",
    "profile",    "ui",          "client",     "server",          "system",           "playerweap",
    "ai",         "anim",        "physics",    "fx",              "leaderboards",     "parserscript",
    "script",     "network",     "Nimbrel",    "profile_mapload", "dedicated_server", "ddl",
    "inventory",
};

const char* const kFilterDefaults[CON_GAMEMSG_WINDOW_COUNT] = {"gamenotify obituary", "boldgame", "subtitle", ""};

struct ConGlobals {
  ConChannel channels[CON_CHANNEL_COUNT];
  ConChannelFilter filters[CON_GAMEMSG_WINDOW_COUNT];
};

ConGlobals s_con;

bool Con_ValidWindow(int window) { return window >= 0 && window < CON_GAMEMSG_WINDOW_COUNT; }

void Con_SetBit(ConChannelFilter* filter, int channel, bool on) {
  const uint32_t bit = 1u << (channel & 31);
  if (on) {
    filter->bits[channel >> 5] |= bit;
  } else {
    filter->bits[channel >> 5] &= ~bit;
  }
}

bool Con_TestBit(const ConChannelFilter* filter, int channel) {
  return (filter->bits[channel >> 5] >> (channel & 31)) & 1u;
}

int Con_Lower(char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The whole name against a pattern of length n, with the last star as the only point to go back
// to: time in proportion to the product of the lengths, whatever the pattern.
bool Con_MatchPattern(const char* pattern, int n, const char* name) {
  int p = 0;
  int star = -1;
  const char* resume = name;
  while (*name) {
    if (p < n && pattern[p] == '*') {
      star = p++;
      resume = name;
    } else if (p < n && (pattern[p] == '?' || Con_Lower(pattern[p]) == Con_Lower(*name))) {
      p++;
      name++;
    } else if (star >= 0) {
      // On a mismatch the last star swallows one more character and matching restarts just after
      // it. With "*ab" against "aab", the first "a" matches, "b" fails on the second "a", and the
      // retry from there matches both.
      p = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (p < n && pattern[p] == '*') p++;
  return p == n;
}

bool Con_IsSeparator(char c) { return c == ' ' || c == ','; }

}  // namespace

void Con_InitChannels() {
  memset(s_con.channels, 0, sizeof(s_con.channels));
  for (const char* name : kDefaultChannels) Con_OpenChannel(name, 0);
  Con_InitGameMsgWindowFilters();
}

bool Con_OpenChannel(const char* name, uint8_t flags) {
  if (!name || !name[0]) return false;
  int free = -1;
  for (int c = 0; c < CON_CHANNEL_COUNT; c++) {
    const ConChannel& slot = s_con.channels[c];
    if (!slot.name[0]) {
      // The scan goes on after a free slot is found, because the same name may sit in a later slot
      // once earlier ones have been emptied.
      if (free < 0) free = c;
    } else if (!I_strnicmp(slot.name, name, CON_CHANNEL_NAME_SIZE)) {
      return true;
    }
  }
  if (free < 0) return false;
  I_strncpy(s_con.channels[free].name, name, CON_CHANNEL_NAME_SIZE);
  s_con.channels[free].flags = flags;
  return true;
}

bool Con_IsChannelVisible(int window, int channel, int printFlags) {
  if (!Con_ValidWindow(window) || channel < 0 || channel >= CON_CHANNEL_COUNT) return false;
  if (!s_con.channels[channel].name[0]) return false;
  const ConChannelFilter* filter = &s_con.filters[window];
  if (Con_TestBit(filter, channel)) return true;
  // Flags 0x40 give kind 2 and 0x60 give kind 3; either shows the print in a window that lists
  // "error", whatever its own channel.
  const int kind = (printFlags >> CON_PRINT_KIND_SHIFT) & CON_PRINT_KIND_MASK;
  return (kind == 2 || kind == 3) && Con_TestBit(filter, CON_CHANNEL_ERROR);
}

void Con_SetChannelFilterList(int window, const char* list) {
  if (!Con_ValidWindow(window)) return;
  ConChannelFilter* filter = &s_con.filters[window];
  // Starts at 1, as does the matching below, so a list never changes channel 0's bit, not even
  // with "*".
  for (int c = 1; c < CON_CHANNEL_COUNT; c++) {
    if (s_con.channels[c].name[0]) Con_SetBit(filter, c, false);
  }
  // A first pass only measures the words, so an overlong one raises the error before any pattern
  // is applied.
  for (const char* p = list; *p;) {
    while (Con_IsSeparator(*p)) p++;
    const char* start = p;
    while (*p && !Con_IsSeparator(*p)) p++;
    if (p - start >= CON_FILTER_TOKEN_LIMIT) {
      Com_Error(ERR_DROP, "Channel name too long in specified list: \"%s\"\n", list);
    }
  }
  for (const char* p = list; *p;) {
    while (Con_IsSeparator(*p)) p++;
    const char* start = p;
    while (*p && !Con_IsSeparator(*p)) p++;
    if (p == start) continue;
    for (int c = 1; c < CON_CHANNEL_COUNT; c++) {
      const char* name = s_con.channels[c].name;
      if (name[0] && Con_MatchPattern(start, static_cast<int>(p - start), name)) Con_SetBit(filter, c, true);
    }
  }
}

void Con_InitGameMsgWindowFilters() {
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    char name[32];
    snprintf(name, sizeof(name), "con_gameMsgWindow%dFilter", w);
    const Dvar* dvar = Dvar_RegisterString(Dvar_HashName(name), name, kFilterDefaults[w], DVAR_ARCHIVE | DVAR_LATCH);
    Con_SetChannelFilterList(w, Dvar_GetString(dvar));
  }
}

void Con_ShutdownChannels() {
  for (int c = 0; c < CON_CHANNEL_COUNT; c++) {
    if (!s_con.channels[c].name[0]) continue;
    s_con.channels[c].name[0] = 0;
    // The bits go with the name, or the next channel opened in this slot would inherit the old
    // one's visibility.
    for (ConChannelFilter& filter : s_con.filters) Con_SetBit(&filter, c, false);
  }
}

const ConChannel* Con_GetChannel(int channel) {
  return channel >= 0 && channel < CON_CHANNEL_COUNT ? &s_con.channels[channel] : nullptr;
}
