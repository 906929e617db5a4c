#pragma once
// The content-server client of the player's files and the publisher's files.

// Whether the controller's content-server client is initialised and its memory complete.
bool LiveStorage_IsContentServerReady(int controller);
