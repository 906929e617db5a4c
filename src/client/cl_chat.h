#pragma once
// The chat line's share of the key handling while it has the input focus.

// Not built yet: a key for the open chat line (ESCAPE closes it).
void CL_ChatKeyEvent(int localClient, int key);
// Not built yet: a typed character for the open chat line.
void CL_ChatCharEvent(int localClient, int character);
