#pragma once
// Player names for display: from the snapshot's client states on a remote server, otherwise
// from the lobby party's or the party's member records, with clan and membership tags.

struct ClientState;

constexpr int CL_CONFIGSTRING_AGENT_NAMES = 541;  // + an agent's name index
constexpr int CL_RELATED_CLIENT_NONE = 2047;
constexpr int CL_AGENT_CLAN_SIZE = 11;
constexpr int CL_CONNECTION_TEXT_SIZE = 1024;

// The client state of clientNum in the current snapshot, or null.
const ClientState* CL_FindSnapshotClient(int localClient, int clientNum);
// An agent's display name: its localized name, or "[name]" of the client it is related to
// (none for 2047). False when the snapshot holds no such agent.
bool CL_GetClientName(int localClient, int agentNumber, int relatedClient, char* out, int size);
// The name and the clan text ("[tag]", or a membership tag coloured and closed with the reset
// colour); false when neither the server nor a party knows the client.
bool CL_GetPlayerNameAndClanTag(int localClient, int clientNum, char* name, int nameSize, char* clan, int clanSize,
                                char resetColour);
bool CL_GetPlayerNameAndClanTagDefault(int localClient, int clientNum, char* name, int nameSize, char* clan,
                                       int clanSize);
// The tag and the name in one text.
bool CL_GetPlayerNameWithClanTag(int localClient, int clientNum, char* out, int size, char resetColour);
bool CL_GetPlayerNameWithClanTagDefault(int localClient, int clientNum, char* out, int size);

struct ClConnectionInfo {
  int connectionState;
  int connectPacketCount;
  char serverName[CL_CONNECTION_TEXT_SIZE];
  char serverMessage[CL_CONNECTION_TEXT_SIZE];
};
// What the connecting screens show.
void CL_GetConnectionInfo(int localClient, ClConnectionInfo* out);
// The key's display name, translated.
void CL_GetKeyDisplayName(int localClient, char* out, int size, int key);
