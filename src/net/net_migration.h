#pragma once
// Host-migration state and the client loopback as the error recovery resets them.

// Not built yet: forgets the host-migration state buffer (pointer and size cleared).
void NET_FreeMigrationBuffer();
// Not built yet: the loopback reset of a local client (next read position = write position).
void NET_ResetClientLoopback(int localClient);
