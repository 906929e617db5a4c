#pragma once
// Host migration, a client's side: the transfer messages of the old host ("mstart", "mhead",
// "mdata", "mstate", the bandwidth test's "mbndstrt" and "mbndpck") and of the other members
// ("ping", "pinga"), the host score, the wait for and the connect to the new host.

#include <cstdint>

struct NetAdr;
struct NetMsg;

constexpr int CL_MIGRATION_CHUNK_SIZE = 1200;
constexpr int CL_MIGRATION_HEADER_SIZE = 1024;
constexpr int CL_MIGRATION_MEMBERS = 18;

// True when name is a migration message (it is then handled, or ignored when out of range).
bool CL_DispatchMigrationMessage(int localClient, const char* name, const NetAdr& from, NetMsg* msg);
// A connectionless packet to the server: name, the qport as a short, then the data.
void CL_SendMigrationMessage(int localClient, const char* name, const void* data, int size);
void CL_BeginMigrationTransfer(int localClient, bool party);
uint16_t CL_ComputeHostScore(int localClient);
// The average round trip of the registered remote members that answered a ping; 999 for none.
int CL_AverageMemberPing();
void CL_SendMigrationReady();
void CL_SetMigrationStage(int stage, int progress);
void CL_WaitForNewHost(int localClient);
// The party sends this client to the new host: the old connection goes, the handshake starts
// over with the migration mode announced. hostInfo is the host's 37-byte address information.
void CL_ConnectToNewHost(int localClient, const uint8_t* hostInfo, const NetAdr& address);
bool CL_ShouldLeaveOnMigration();
void CL_RestoreMigrationState(int localClient);
void CL_ResetMemberPings();
void CL_MigrationFrame(int localClient);
const char* CL_GetMigrationStatusText(int localClient);
// The game's migration header record (the game-state archive's), as "mhead" filled it.
const uint8_t* CL_GetMigrationHeader();
int CL_GetMemberRoundTrip(int member);

// Tests: the packets the client would send, instead of the network.
using CL_MigrationSendHook = void (*)(const NetAdr& to, const uint8_t* data, int size);
void CL_SetMigrationSendHookForTest(CL_MigrationSendHook hook);
