#pragma once
// Party messages: connectionless packets whose head is one digit (0 lobby, 1 party, 2 the
// record that hosts) and a name, found in four handler tables by name without case; the
// member side's sends to the host; the voice packets the client hands on.

#include <cstdint>

struct NetAdr;
struct NetMsg;
struct PartyData;
struct PartyLocalClientRef;
struct PartySessionInfo;

using PartyMessageHandler = void (*)(PartyData* party, const PartyLocalClientRef* ref, const NetAdr* from, NetMsg* msg);
struct PartyMessageRow {
  const char* name;
  PartyMessageHandler handler;
};

// Offers a packet (its head word, the reader just after the head) to one record; true when a
// table row took it.
bool Party_DispatchMessage(PartyData* party, const char* headWord, int localClient, const NetAdr& from, NetMsg* msg);
// The rows of what members and joiners send a record this machine hosts ("pha" to "pa_dis"),
// names compared without regard to case; false when none names the text behind the digit.
bool Party_DispatchHostMessage(PartyData* party, const char* headWord, int localClient, const NetAdr& from, NetMsg* msg);
bool Party_IsFromHost(const PartyData* party, const NetAdr& from);

// Member-side sends to the host. False when the send failed after the host's address was
// rebuilt once from the session's host info.
bool Party_SendToHost(PartyData* party, const NetMsg* msg, const PartyLocalClientRef* ref);
bool Party_SendHostPing(PartyData* party, const PartyLocalClientRef* ref);
bool Party_SendClientPresence(PartyData* party, const PartyLocalClientRef* ref);
bool Party_SendClientInfo(PartyData* party, const PartyLocalClientRef* ref);
bool Party_SendIHear(PartyData* party, const PartyLocalClientRef* ref, uint32_t talkerMask);
bool Party_SendCantHear(PartyData* party, const PartyLocalClientRef* ref, int slot);
void Party_SendStateAck(PartyData* party, const PartyLocalClientRef* ref);
void Party_SendDisconnect(PartyData* party, const PartyLocalClientRef* ref);
// A lobby member's answers to its host's request ("qosres"), from the member upkeep.
void Party_SendQosResults(PartyData* party, const PartyLocalClientRef* ref);
// The member's request block, its probes and the search records it holds are cleared.
void Party_ClearQosTargets(PartyData* party);

// The client (member-side) table's and the join-reply table's handlers.
void Party_HandlePing(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleEndParty(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleKickedFromParty(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandlePartyState(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleGo(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleNotPresent(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleKeepAlive(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleDoQos(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleStopQos(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandlePresence(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleAccept(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleJoined(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleJoinLobbyRequest(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleActionResponse(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleKickedFromLobby(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleSkill(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleVoiceFail(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleGetInfo(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);
void Party_HandleJoinFailed(PartyData*, const PartyLocalClientRef*, const NetAdr*, NetMsg*);

// What a member's "go" needs of the client and the game above: unset entries do nothing.
struct PartyMatchHooks {
  void (*killLocalServer)();
  void (*connectToHost)(int localClient, const uint8_t* hostInfo, const NetAdr& address, const char* map,
                        const char* gameType);
  void (*setAgentLimit)(int limit);
  // A match of the controller's starts, the host's or a member's (the player data stamps it).
  void (*matchStarting)(int controller);
  // The local server runs the menus' virtual lobby, which is no match.
  bool (*virtualLobbyRuns)();
  // The hosted lobby's match starts (its map is chosen now) and ends.
  void (*lobbyMatchStarting)();
  void (*lobbyMatchEnded)();
  // The lobby record stopped: custom rules pending for it are dropped.
  void (*lobbyStopped)();
  // The default rules of the game type the host sent as its index, into out (size bytes).
  void (*loadDefaultRules)(int gameTypeIndex, uint8_t* out, int size);
};
bool Party_VirtualLobbyRuns();
void Party_SetMatchHooks(const PartyMatchHooks& hooks);
void Party_OnMatchStarting(int controller);
void Party_OnLobbyMatchStarting();
void Party_OnLobbyMatchEnded();
void Party_OnLobbyStopped();

// Where a member's match is played: the party's host (no acquired server is used).
NetAdr Party_GetHostAddress(const PartyData* party);
const PartySessionInfo* Party_GetSessionInfo(const PartyData* party);

// Whether a record that hosts has its match in progress.
bool PartyHost_IsMatchInProgress(const PartyData* party);

// Not built yet: a voice packet of a talker; a talker's hello.
