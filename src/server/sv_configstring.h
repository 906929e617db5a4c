#pragma once
// The configstrings: the indexed texts every client shares, sent whole in the game state and
// as a reliable 'd' command at every change.

#include <cstdint>

constexpr int SV_CONFIGSTRING_SERVER_INFO = 0;
constexpr int SV_CONFIGSTRING_SYSTEM_INFO = 1;
constexpr int SV_CONFIGSTRING_SERVER_ID = 3;
constexpr int SV_CONFIGSTRING_SESSION_ID = 9;  // the game session's id, 16 hex digits
constexpr int SV_CONFIGSTRING_SYSTEM_KEYS = 11;  // 11..138 names, 139..266 values
constexpr int SV_SYSTEM_CONFIG_PAIRS = 128;
constexpr int SV_CONFIGSTRING_PARTY = 267;  // + client number
constexpr int SV_CONFIGSTRING_UNSUPERSEDED = 1231;
constexpr int SV_CONFIGSTRING_MODELS = 1240;  // .. 2263
constexpr int SV_CONFIGSTRING_MODELS_END = 2263;
constexpr int SV_CONFIGSTRING_EFFECTS = 2904;  // .. 3415
constexpr int SV_CONFIGSTRING_EFFECTS_END = 3415;

// Configstrings. Texts are at most 1015 characters; from index 1192 on stored lower-cased.
// Every index holds the empty string once the store is made (at each spawn).
void SV_InitConfigstrings();
void SV_SetConfigstring(int index, const char* text);
void SV_StoreConfigstring(int index, const char* text);
void SV_GetConfigstring(int index, char* buffer, int size);
// The stored string id (0 without a store); no reference is added.
uint32_t SV_GetConfigstringConst(int index);
// True when a client knows the text already: a constant-string index whose constant cannot
// be overridden, or still holds it.
bool SV_ConfigstringIsDefaultConst(int index);
void SV_InitConstStringConfigstrings();
