#pragma once
// The server's side of the platform game server: its client slots as the game server reads
// them, and the "dropClient" and "kickClient" commands the platform's verdicts queue.

// Installs the slot hooks and adds the two commands.
void SV_InitPlatformAuth();
