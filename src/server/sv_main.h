#pragma once
// The listen server as the main thread drives it: start-up, the per-frame time feed, the
// server thread and shutdown.

// Not built yet: registers the server settings and commands.
void SV_Init();
// Not built yet: adds the frame time in 50 ms steps and wakes the server thread.
void SV_Frame(int msec);
// Not built yet: starts the server thread in slot 10.
void SV_CreateServerThread();
// Not built yet: shuts the local server down and disconnects its clients with the reason.
void SV_ShutdownServer(const char* reason);
// Not built yet: whether this process runs a listen server.
bool SV_IsLocalServerRunning();
// Not built yet: waits until the server thread is idle between ticks.
void SV_WaitForServerThread();
// Not built yet: stops (false) or allows the server thread's ticking.
void SV_SetServerThreadState(bool running);
