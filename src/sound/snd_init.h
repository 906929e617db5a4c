#pragma once
// Start-up of the sound system.

// Not built yet: opens the output device and starts the mix and decode threads.
void SND_Init();
