#pragma once
// A hosted session's registration with the matchmaking service: the create call and its poll,
// and the delete call.

#include <cstdint>

struct OnlineTask;
struct SessionData;

// Poll errors besides the service's own codes.
constexpr uint32_t MATCHMAKING_ERROR_NO_SERVICE = 2;
constexpr uint32_t MATCHMAKING_ERROR_NO_SLOT = 4;

// Registers the session through the task: a fresh session key, this machine's peer address as
// the host. False (nothing started, the task kept) while the peer stack is not up or the task
// already holds a call; a service that cannot take the call releases the task and reports it.
bool Matchmaking_CreateSession(OnlineTask* task, SessionData* session);
// 0 pending, 1 succeeded (the session holds the service's id, this machine's address, and its
// key is registered), 2 failed with *error set. The task is the caller's to release.
int Matchmaking_PollCreateSession(OnlineTask* task, SessionData* session, uint32_t* error);

// Removes the session of this key id through the task. False (the task kept, nothing sent)
// without a matchmaking service or when the task already holds a call.
bool Matchmaking_DeleteSession(OnlineTask* task, const uint8_t* keyId);
