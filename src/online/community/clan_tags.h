#pragma once
// The membership clan's tag as the profile shows it.

// Not built yet: the controller's clan tag mode (1 plain, 2 and 3 coloured).
int Clan_GetMemberTagMode(int controller);
// Not built yet: whether clans are allowed for the controller.
bool Clan_IsAllowed(int controller);
