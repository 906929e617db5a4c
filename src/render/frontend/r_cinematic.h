#pragma once
// The cinematic player's requests and state, as the client asks them.

// Not built yet: starts the named cinematic (flags, a value passed on).
void R_Cinematic_Start(const char* name, int flags, int value);
// Not built yet: stops the cinematic that plays.
void R_Cinematic_Stop();
// Not built yet: false, nothing plays.
bool R_Cinematic_IsPlaying();
// Not built yet: false, no start request waits.
bool R_Cinematic_IsStartPending();
// Not built yet: runs the cinematic's frame; false when it has ended.
bool R_Cinematic_Frame();
// Not built yet: draws the cinematic for the local client.
void R_Cinematic_Draw(int localClient);
