#pragma once
// The cinematic player's requests and state, as the client asks them.

// Starts the named movie (flags, start time in ms) at volume 1.
void R_Cinematic_Start(const char* name, int flags, int startTimeMs);
void R_Cinematic_Stop();
// A movie plays (not finished, a name playing).
bool R_Cinematic_IsPlaying();
bool R_Cinematic_IsStartPending();
// The client's cinematic frame; false once the movie has finished.
bool R_Cinematic_Frame();
// Draws the movie full screen.
void R_Cinematic_Draw(int localClient);
