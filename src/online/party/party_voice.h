#pragma once
// What the party tells the interface: a match session member's mute, and the popup that tells
// a player the party has ended or refused something.

struct SessionData;

// The member is muted by a local player.
bool Session_IsMemberMuted(const SessionData* session, int slot);
// Opens the party-ended popup for the controller with the reason's text.
void Party_ShowEndedPopup(int controller, const char* reason);
