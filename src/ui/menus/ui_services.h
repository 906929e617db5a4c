#pragma once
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
bool UI_HaveCustomizedImageOfTheDay();
// The menu sounds the "play" command makes, held back while set.
void UI_MuteMenuSounds();
void UI_UnmuteMenuSounds();
bool UI_AreMenuSoundsMuted();
