#pragma once
// Voice chat between the members of a session: "v" packets of encoded frames sent straight to
// the members that hear this machine, folded into relayers past a limit of destinations, and
// a budget of sends per second.

#include <cstdint>

#include "net/net_adr.h"

struct SessionData;
struct NetMsg;

constexpr int VOICE_MAX_QUEUED_FRAMES = 10;
constexpr int VOICE_MAX_FRAME_BYTES = 256;
constexpr int VOICE_MAX_RECEIVED_FRAMES = 40;
constexpr int VOICE_QUEUE_SEND_MS = 200;
constexpr int VOICE_BUDGET_WINDOW_MS = 1000;
constexpr int VOICE_TALKING_MS = 300;
constexpr int VOICE_SEND_ATTEMPTS = 3;
constexpr int VOICE_HOST_DESTINATIONS = 2;
constexpr int VOICE_MEMBER_DESTINATIONS = 8;
constexpr int VOICE_SMALL_MASK_BITS = 3;
constexpr uint32_t VOICE_FIRST_HELLO_MS = 600;
constexpr uint32_t VOICE_HELLO_MS = 10000;
// The largest "v": header, slot, mask, count and ten frames of 254 bytes with their lengths.
constexpr int VOICE_PACKET_MAX = 2 + 1 + 4 + 1 + VOICE_MAX_QUEUED_FRAMES * 255;
constexpr int VOICE_RELAY_MAX = 1400;
constexpr int VOICE_FORWARD_MAX = 2 + 1 + 4 + 1 + VOICE_MAX_RECEIVED_FRAMES * 255;

void Voice_Frame(int localClient);
void Voice_QueueFrame(int length, const uint8_t* data);
void Voice_FlushFrames(int controller);
void Voice_SendPackets(int localClient);
void Voice_HandlePacket(int localClient, const NetAdr& from, NetMsg* msg);
// "vt": a member tells that it hears this machine (key id, its slot, its xuid).
void Voice_HandleTalkerHello(int localClient, NetMsg* msg, const NetAdr& from);

// Talkers: set up when a member joins, dropped when it leaves, all cleared.
void Voice_RegisterTalker(int controller, SessionData* session, int slot);
void Voice_UnregisterTalker(SessionData* session, int slot);
void Voice_ResetSessionTalkers(SessionData* session);
// Hellos to the members whose time has come, so that they tell the host whom they hear.
void Voice_UpdateTalkers(SessionData* session, int controller, int localClient);
void Voice_SendTalkerHello(SessionData* session, int localClient, int slot);
void Voice_SendIHear(int localClient, SessionData* session, uint32_t mask);

// The session voice uses now: the lobby's, else the party's, else the game session.
SessionData* Voice_GetSession();
int Voice_GetOwnSlot(const SessionData* session, int controller);

bool Voice_IsDirectlyHeard(const SessionData* session, int a, int b);
bool Voice_CanTalkBoth(const SessionData* session, int a, int b);
bool Voice_AllHear(const SessionData* session, int a, uint32_t mask);
bool Voice_IsMemberReachable(const SessionData* session, int slot);
int Voice_CountBits(uint32_t mask);
int Voice_CountTalking(const SessionData* session);
int Voice_FindRelayFor(const SessionData* session, int ownSlot, const uint32_t* masks, int target);
int Voice_FindCoveringRelay(const SessionData* session, int ownSlot, const uint32_t* masks, uint32_t mask,
                            bool allowNew);
// Fills 18 destination masks; the destinations in the order they were added go to order (the
// host's own entry included when it received folded masks), their count is returned.
int Voice_PlanRelays(const SessionData* session, int controller, int ownSlot, uint32_t* masks, int* order);

bool Voice_TrySendDirect(SessionData* session, int localClient, int source, int slot, const void* data, int size,
                         bool budgeted);
bool Voice_SendToMemberDirect(SessionData* session, int localClient, int source, int slot, const void* data,
                              int size, bool budgeted);
void Voice_DropTalker(SessionData* session, int ownSlot, int slot);
// One member's message: straight to it when it hears this machine, else through a member both
// hear ("relay %i %i" and the message), a member other than the host preferred.
int Voice_ChooseRelay(const SessionData* session, int ownSlot, int target, bool allowRelay);
bool Voice_SendToMember(SessionData* session, int localClient, int slot, const void* data, int size, bool budgeted,
                        bool allowRelay);
bool Voice_SendTextToMember(SessionData* session, int localClient, int slot, const char* text, bool budgeted,
                            bool allowRelay);
bool Voice_SendRelayed(SessionData* session, int localClient, int relayer, int target, const void* data, int size,
                       bool budgeted);
void Voice_OnVoiceFail(int controller, SessionData* session, int slot);

// Tests: the relay budget and the queue start empty.
void Voice_ResetChatForTest();
int Voice_GetBudgetCount();
int Voice_GetQueuedFrameCount();
