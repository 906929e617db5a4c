#pragma once
#include <cstdint>
// Menu-system services the UI scripts reach: the build text, Lua menus opened for a client and the image of the day.

// The build version text: "1.4", the build number, the playlist version while the online
// playlists are in use, the content version's two numbers and the patch number.
constexpr char UI_BUILD_VERSION_PREFIX[] = "1.4";
const char* UI_GetBuildVersionString();
// Opens a Lua menu for the local client's controller: a full menu, or a popup (modal or not);
// nothing without a UI state.
void UI_OpenLUIMenu(int localClient, const char* menu, bool popup, bool exclusive, bool modal);
// Whether a customized image of the day is ready to show: its setting is on, its data has been
// downloaded and its size is above 0.
bool UI_HaveImageOfTheDay();
// A clan tag of the player's own, checked without its spaces and tabs against the reserved tags:
// when allowed it replaces the platform's tag in the profile (saved); else the refusal popup.
constexpr int UI_CLAN_TAG_BUFFER_SIZE = 256;
void UI_SetCustomClanTag(int localClient, bool enable, const char* tag);
// The menu sounds the "play" command makes, held back while set.
void UI_MuteMenuSounds();
void UI_UnmuteMenuSounds();
bool UI_AreMenuSoundsMuted();
// Interface sounds by alias for the menus and the Lua UI: the play id (-1 when nothing plays);
// stopping, fading and asking answer false for a sound that is no longer playing.
int32_t UI_PlaySound(int localClient, const char* alias);
bool UI_StopSound(int localClient, int32_t playId);
bool UI_FadeSound(int32_t playId, float volume, int ms);
bool UI_IsSoundPlaying(int localClient, int32_t playId);
