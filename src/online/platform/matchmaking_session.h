#pragma once
// A hosted session's registration with the matchmaking service: the create call and its poll,
// the update call and its poll, the delete call, and the timer of periodic updates.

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

// Sends the description to the session it names (its key id) and clears its dirty flag. False
// when nothing was sent: the task is then released and lobby connection error 3 reported.
class MatchMakingInfo;
bool Matchmaking_UpdateSession(OnlineTask* task, MatchMakingInfo* info);
// The update's status (0 pending, 1 done, 2 failed). An error code releases the task with the
// failure report (1 and 2101 raise their keys); then, while updates are enabled, the description
// is marked dirty to be sent again, except after 2101 while the retry setting is off.
constexpr uint32_t MATCHMAKING_DVAR_RETRY_AFTER_LOST_LOBBY = 0xed96f72c;
int Matchmaking_PollUpdateSession(OnlineTask* task, MatchMakingInfo* info);
// A task's status only; an error code gets the failure report.
int Matchmaking_PollTask(OnlineTask* task);
// While updates are enabled the elapsed time adds up; true (the timer restarted) once it reaches
// maximumMs, or minimumMs with the description dirty.
bool Matchmaking_UpdateTimerTick(MatchMakingInfo* info, uint32_t elapsedMs, uint32_t minimumMs, uint32_t maximumMs);
