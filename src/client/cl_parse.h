#pragma once
// Server messages: the channel's sequenced packets, decompressed and parsed into the game
// state (configstrings), the ring of reliable server commands and the ring of snapshots.

#include <cstdint>

struct NetMsg;
struct ClientSnapshot;
struct ClientSnapshotState;
struct PlayerState;

void CL_ParseServerMessage(int localClient, NetMsg* msg, bool compressed);
void CL_ParseServerOps(int localClient, NetMsg* decoded, NetMsg* msg);
void CL_ParseGamestate(int localClient, NetMsg* msg);
void CL_ParseConfigStrings_Internal(int localClient, NetMsg* msg);
void CL_ApplySystemInfo(int localClient);
void CL_UpdateServerId();
void CL_ParseConfigstringVector(int localClient);
void CL_ParseServerCommands(int localClient, NetMsg* msg, int count);
void CL_ParseBinaryServerCommand(int localClient, NetMsg* msg, bool store, char* buffer, int size);
void CL_ParseMatchList(int localClient, NetMsg* msg);
// False when the snapshot was dropped.
bool CL_ParseSnapshot(int localClient, NetMsg* msg);
bool CL_IsDeltaBaseUsable(const ClientSnapshotState* state, const ClientSnapshot* base, int deltaNum);
void CL_RecordPredictionHistory(ClientSnapshotState* state, int time);
bool CL_FindPredictionHistory(const ClientSnapshotState* state, int time, PlayerState* ps);
// The client-side handle tables of model and effect configstrings.
void CL_RegisterConfigstringAsset(int index, const char* name);
const char* CL_GetConfigstringAssetName(int index);
bool CL_NetchanTransmit(int localClient, int size, const uint8_t* data);
bool CL_NetchanTransmitNextFragment(int localClient);
