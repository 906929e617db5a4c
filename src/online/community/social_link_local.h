#pragma once
// Shared by the link and the friends page.

#include <cstdint>

// The link's clock (ms).
uint32_t SocialLink_Now();
// Empties the page, its offset included (the link was removed).
void SocialFriends_ResetList(int controller);
// "refreshfacebookfriends".
void SocialFriends_RefreshCommand();
// The client game runs (no checks or retries start then).
bool SocialLink_IsCGameRunning();
// Sets one of the link's texts, console-locked ones included.
void SocialLink_SetText(uint32_t hash, const char* text);
