#pragma once
// The listen server as the main thread drives it: start-up, the per-frame time feed, the
// server thread with its 50 ms ticks, and the hand-over of the server state between the two
// threads.

// Registers the server settings and commands.
void SV_Init();
// Main thread, once a frame: turns the frame's milliseconds into owed ticks and wakes the
// server thread.
void SV_Frame(int msec);
// Starts the server thread in slot 10.
void SV_CreateServerThread();
void SV_ServerThread(unsigned int slot);
// Main thread: lets every owed tick run, then holds the server thread at a tick boundary.
void SV_WaitForServerThread();
// Stops (false) or allows the server thread's packet passes.
void SV_SetServerThreadState(bool running);
void SV_RequestKill(const char* reason);
// The client of this process learns that its own server runs: from a map start until the
// server shuts down.
void SV_BeginLocalServer();
void SV_EndLocalServer();
void SV_CheckRestartCounters();
bool SV_IsInServerWork();

// One packet pass and one tick, as the server thread runs them (a map start runs its settle
// ticks on the main thread with the same body).
void SV_WaitAndReadPackets();
void SV_RunTick();
void SV_EndTick();

// Not built yet: whether this process runs a listen server.
bool SV_IsLocalServerRunning();
// Not built yet: the controller of the local player that owns a client slot, -1 for a slot above
// 17 or one without a local player.
int SV_GetLocalControllerForClient(int clientNum);
// Not built yet: asks the client slot's model streaming for a costume's models; true when all
// are resident (nothing streams yet, so they always are).
struct CostumeModels;
bool SV_RequestClientModels(int clientNum, const CostumeModels* models);
