#pragma once
// The membership clan's tag as the profile shows it.

// The controller's clan tag mode (1 plain, 2 and 3 coloured), from its clan's rewards.
int Clan_GetMemberTagMode(int controller);
// Whether clans are allowed for the controller: the publisher's files arrived, its clan switch
// is on and the user is online.
bool Clan_IsAllowed(int controller);
