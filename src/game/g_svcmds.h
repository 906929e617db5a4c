#pragma once
// Console commands that the game logic handles for a running local server: the IP filter
// list that "addip", "removeip" and "listip" edit and "g_banIPs" keeps between levels. Nothing
// consults the list when a player connects: it is kept and shown only.

#include <cstdint>

constexpr uint32_t G_DVAR_BAN_IPS = 0x17F3577C;  // "g_banIPs"
constexpr int G_MAX_IPFILTERS = 1024;
// The text "g_banIPs" holds, without its terminator.
constexpr int G_IPFILTER_TEXT_LIMIT = 1023;
constexpr uint32_t G_IPFILTER_FREE = 0xFFFFFFFFu;

// Both words hold the four address bytes in address order, the first in the lowest bits.
struct IPFilter {
  uint32_t mask;
  uint32_t compare;  // G_IPFILTER_FREE marks a free slot
};

// Takes "addip", "removeip" and "listip" (argument 0 of the current line, any case).
bool G_ServerConsoleCommand();
// Rebuilds the table from "g_banIPs" (level start).
void G_LoadIPFilters();
// Up to four decimal parts; a zero part is a wildcard. False when a part starts with no digit.
bool G_ParseIPFilter(const char* text, IPFilter* out);
void G_AddIPFilter();
void G_RemoveIPFilter();
// Rebuilds "g_banIPs" from the table.
void G_WriteIPFilters();

// The table as it stands, for the console and tests.
int G_GetIPFilterCount();
const IPFilter* G_GetIPFilters();
