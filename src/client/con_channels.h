#pragma once
// The console's message channels and the channel filters of the four game-message windows: a
// print names a channel, and each window shows the channels that its filter setting lists.

#include <cstdint>

constexpr int CON_CHANNEL_COUNT = 256;
constexpr int CON_CHANNEL_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr int CON_GAMEMSG_WINDOW_COUNT = 4;
constexpr int CON_FILTER_WORDS = CON_CHANNEL_COUNT / 32;
// A word of a channel list this long or longer is the drop error.
constexpr int CON_FILTER_TOKEN_LIMIT = 256;
constexpr int CON_DEFAULT_CHANNEL_COUNT = 31;

// The default channels' slots.
constexpr int CON_CHANNEL_DONTFILTER = 0;
constexpr int CON_CHANNEL_ERROR = 1;
constexpr int CON_CHANNEL_GAMENOTIFY = 2;
constexpr int CON_CHANNEL_BOLDGAME = 3;
constexpr int CON_CHANNEL_SUBTITLE = 4;
constexpr int CON_CHANNEL_OBITUARY = 5;
constexpr int CON_CHANNEL_LOGFILE_ONLY = 6;
constexpr int CON_CHANNEL_PROFILE_MAPLOAD = 27;

// A print's kind, in bits 5 to 9 of its flags: kinds 2 and 3 show wherever "error" is listed.
constexpr int CON_PRINT_KIND_SHIFT = 5;
constexpr int CON_PRINT_KIND_MASK = 0x1F;

struct ConChannel {
  char name[CON_CHANNEL_NAME_SIZE];  // empty: a free slot
  uint8_t flags;
};

struct ConChannelFilter {
  uint32_t bits[CON_FILTER_WORDS];  // bit c % 32 of word c / 32 for channel c
};

// Empties the table, opens the 31 default channels in their slots and applies the filters.
// Start-up, right after the file system.
void Con_InitChannels();
// True when a channel of that name exists (the first 32 characters compared, case ignored; its
// flag is kept) or the first free slot took it (the name cut to 31 characters); false when all
// 256 slots are used.
bool Con_OpenChannel(const char* name, uint8_t flags);
bool Con_IsChannelVisible(int window, int channel, int printFlags);
// Replaces the window's filter from a list of channel patterns ('*' any run, '?' any one
// character, case ignored), separated by blanks and commas. A word of CON_FILTER_TOKEN_LIMIT
// characters or more is the drop error.
void Con_SetChannelFilterList(int window, const char* list);
// Registers the four filter settings ("con_gameMsgWindow%dFilter") and applies their values;
// at start-up and whenever the client game starts.
void Con_InitGameMsgWindowFilters();
// At quit: every named slot emptied and its bit cleared in all four windows.
void Con_ShutdownChannels();

const ConChannel* Con_GetChannel(int channel);
