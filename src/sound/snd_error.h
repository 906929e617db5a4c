#pragma once
// The sound system's state that the error recovery resets.

// Not built yet: clears the sound system's per-frame flags.
void SND_ClearFrameFlags();
