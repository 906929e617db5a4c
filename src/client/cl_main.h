#pragma once
// The client as the main frame, the event loop, start-up and shutdown drive it.

#include <cstdint>

struct DObj;
struct DObjAnimMat;
struct NetAdr;
struct NetMsg;

// Connection states of a local client (ClientConnectionState), 0 disconnected ... 10 active.
constexpr int CA_DISCONNECTED = 0;

// Start-up: settings, commands and the snapshot rings.
void CL_InitClient();
// Voice chat: the talk button commands, the devices and the codec.
void CL_InitVoice();
void CL_ShutdownVoice();
// The talk button ("+talk" and "-talk").
void CL_SetTalkButton(bool held);
void CL_InitLocalClient(int localClient);
bool CL_AnyLocalClientInitialised();
// One received packet; true when it was used.
bool CL_PacketEvent(int localClient, NetAdr* from, NetMsg* msg, uint32_t time);
// The client's frame: real time, frame msec and the capped client msec.
void CL_RunClientFrame(int msec, float seconds);
// The primary local client's frame: user info, resends and time-outs.
void CL_RunLocalClientFrame(int localClient);
// The video reconfigure and resize asked for, applied to the renderer.
void CL_ApplyVideoReconfig();
void CL_ApplyVideoResize();
// Runs a requested reconfigure (2) or resize (1) once per frame; 0 when none was pending.
int CL_ApplyPendingVideoChange();
void CL_RequestVideoReconfig();
bool CL_IsVideoChangePending();
// Takes the renderer's window size and rebuilds the screen mappings.
void CL_RefreshScreenPlacement();
void CL_RequestVideoResize();
void CL_VidRestart();
void CL_StartMediaIfReady();
void CL_ShutdownClientMedia();
// The client msec of a frame at time now: 1 for an unchanged time, at most 200.
int CL_ComputeClientMsec(int now);
int CL_GetRealTime();
// Set by error recovery; the next local-client frame takes it.
void CL_RequestErrorPopup();
// The screen update, at most one each 16 ms below the loading states and each 33 ms while
// loading (cl_screen_update.h).
void CL_UpdateScreen();
// A key skips the cinematic or logo that plays.
void CL_SkipIntro(int localClient);
// The controller rumble: runs only while active and unpaused.
void CL_UpdateRumble();
bool CL_IsRumbleRunning();
void CL_StartRenderer();
// The virtual screen's vertical scale factor.
float CL_GetScreenScale();
void CL_ShutdownRendererAndMedia(int keepDevice);
bool CL_StartUI();
bool CL_ShutdownUI();
void CL_LoadMapLoadZone(const char* mapName);
void CL_LoadMapMedia(const char* mapName);
void CL_KillLocalServerForRecovery();
void CL_SoundStopPendingLocked();
void CL_SoundUpdateLocked(int flag);
void CL_PumpStorageBeforeMapLoad();
void CL_ResetStoragePump();
void CL_SyncRendererFrame(int arg);
void CL_OnControllerRestored(int controller);
void CL_OnControllerLost(int controller);
void CL_NotifyPlayerJoined(int localClient);
const char* CL_GetInfoConfigstring();
uint64_t CL_GetControllerXuid(int controller);
// The zone requested for a map's loading screen ("%s_load"), empty before any.
const char* CL_GetRequestedLoadZone();
// The sound update of a local client, once per frame.
void CL_SoundFrame(int localClient);
int CL_GetConnectionState(int localClient);
// The server id the local client took from the game state.
int CL_GetServerId(int localClient);
void CL_ShutdownLocalClient(int localClient);
void CL_ShutdownOnceForAllClients();
void CL_ShutdownRendererForQuit();
// The local teardown (cl_disconnect.h).
void CL_DisconnectLocalClient(int localClient);
void CL_KillLocalServer(int copyPartySize);
void CL_SetLocalServerRunning(bool running);
bool CL_IsLocalServerRunning();
// Per-frame skeleton memory of animated models.
void CL_SkeletonFrameBegin();
void* CL_AllocSkeletonMemory(int size);
uint32_t CL_GetSkeletonFrameStamp();
// False when the matrices must be computed (fresh memory, or bones of the mask missing).
bool CL_GetSkeletonMatrices(DObj* obj, const uint32_t* partMask, DObjAnimMat** out);
bool CL_IsActive();
bool CL_IsActiveOnRemoteServer();
bool CL_IsConnectedToRemoteServer();
bool CL_IsClientNumLocal(int clientNum);
bool CL_IsInputAllowed();
bool CL_IsUIFocused();
bool CL_IsWaitingForServerLoad();
bool CL_IsMapMediaLoaded();
// Not built yet: whether the lobby party of this machine is in use.
bool Party_IsLobbyActive();
