#pragma once
// The sound system's state that the error recovery resets.

// Clears the guard the client sets around its per-frame sound calls, so that an error thrown
// inside one does not leave sound blocked.
void SND_ClearUpdateGuard();
