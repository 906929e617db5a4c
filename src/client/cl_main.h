#pragma once
// The client as the main frame, the event loop, start-up and shutdown drive it.

#include <cstdint>

struct NetAdr;
struct NetMsg;

// Connection states of a local client (ClientConnectionState), 0 disconnected ... 10 active.
constexpr int CA_DISCONNECTED = 0;

// Not built yet: client start-up (console commands, default name, party and profile commands).
void CL_InitClient();
// Not built yet: the client's key event (key code, down, time).
void CL_KeyEvent(int localClient, int key, int down, uint32_t time);
// Not built yet: the client's character event.
void CL_CharEvent(int localClient, int character);
// Not built yet: releases every held key of the local client.
void CL_ReleaseAllKeys(int localClient);
// Not built yet: the client's handler of one received packet.
void CL_PacketEvent(int localClient, NetAdr* from, NetMsg* msg, uint32_t time);
// Not built yet: the client's frame (frame time capped at 200 ms, online frame, pause).
void CL_RunClientFrame(int msec, float seconds);
// Not built yet: the per-local-client frame (error popup, user info, transient sync).
void CL_RunLocalClientFrame(int localClient);
// Not built yet: runs a requested renderer restart or resize.
void CL_RunPendingVidRestart();
// Not built yet: copies the active gamer profile's values into their configuration variables.
void CL_UpdateProfileDvars();
// Not built yet: the screen update (client game frame, renderer front-end frame).
void CL_UpdateScreen();
// Not built yet: the gamepad rumble of the active controller.
void CL_UpdateRumble();
// Not built yet: the sound update of a local client.
void CL_SoundFrame(int localClient);
// Not built yet: the connection state of a local client.
int CL_GetConnectionState(int localClient);
// Not built yet: synchronises the threads, disconnects the local client, marks it inactive.
void CL_ShutdownLocalClient(int localClient);
// Not built yet: the client shutdown common to all local clients.
void CL_ShutdownOnceForAllClients();
// Not built yet: disconnects a local client from its server.
void CL_DisconnectLocalClient(int localClient);
// Not built yet: whether the lobby party of this machine is in use.
bool Party_IsLobbyActive();
