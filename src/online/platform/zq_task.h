#pragma once
// The poll results of middleware remote tasks in online task slots, the shared failure helpers
// of the service wrappers, and the player-data storage's pool of transfer buffers.

#include <cstdint>

struct OnlineTask;

constexpr uint32_t ZQ_STORAGE_BUFFER_COUNT = 8;
constexpr uint32_t ZQ_STORAGE_BUFFER_SIZE = 32768;
// The server's "too many tasks" code.
constexpr uint32_t QV_TOO_MANY_TASKS = 1;

// Status 1 (pending) is in progress; status 2 (done) without an error succeeded; everything
// else failed. The results are those of the online task sets.
int zqTask_StatusToResult(int status, uint32_t errorCode);
// 2 without a remote task; else the status alone (a finished task succeeded, whatever its code).
int zqTask_GetStatus(const OnlineTask* task);
// 2 without a remote task; else the status and the error code.
int zqTask_GetResult(const OnlineTask* task);
// Each answers 2. Fail releases the slot and raises "XBOXLIVE_TOOMANYTASKS" for code 1; Quiet
// only releases it; Keep changes nothing (the caller releases).
int zqTask_Fail(OnlineTask* task, uint32_t code);
int zqTask_FailQuiet(OnlineTask* task, uint32_t code);
int zqTask_FailKeep(OnlineTask* task, uint32_t code);
// Drops the slot's remote task without releasing the slot.
void zqTask_DropRemote(OnlineTask* task);
class qvRemoteTask;
// Puts a started call in the slot (the slot takes one reference, any earlier call is dropped);
// false, changing nothing, without one.
bool zqTask_Hold(OnlineTask* task, qvRemoteTask* remote);
// The same; without a call the slot is released and the lobby connection error reported.
void zqTask_HoldOrReport(OnlineTask* task, qvRemoteTask* remote, int errorCode);

// The matchmaking skill values of players: read into one static block of this many entries.
constexpr uint32_t ZQ_SKILL_MAX_RESULTS = 64;
struct zqSkillPair {
  uint64_t id;
  uint32_t value;  // the service's 32-bit value as it came
};
// Service 138 call 10 for count players (at most ZQ_SKILL_MAX_RESULTS) into the slot; a call
// that cannot start releases the slot and reports lobby connection error 11.
void zqSkill_StartRead(OnlineTask* task, const uint64_t* ids, uint32_t count, uint32_t context);
// When done, copies at most *count (the capacity) pairs and sets *count to those copied; an
// error code releases the slot (1 also raises "XBOXLIVE_TOOMANYTASKS").
int zqSkill_PollRead(OnlineTask* task, zqSkillPair* pairs, uint32_t* count);
// Reports the players' values: at most this many in one call, into the second result block.
constexpr uint32_t ZQ_SKILL_MAX_WRITES = 54;
struct zqSkillWrite {
  uint64_t id;
  uint64_t value;
};
// Service 138 call 18; a count below 1 starts nothing, one over ZQ_SKILL_MAX_WRITES or a call
// that cannot start releases the slot and reports lobby connection error 12.
void zqSkill_StartWrite(OnlineTask* task, uint32_t context, const zqSkillWrite* values, uint32_t count);
// As zqSkill_PollRead, from the write's result block.
int zqSkill_PollWrite(OnlineTask* task, zqSkillPair* pairs, uint32_t* count);

// The first free buffer (ZQ_STORAGE_BUFFER_SIZE bytes) marked in use, null when all are.
uint8_t* zqStorageBuffer_Alloc();
void zqStorageBuffer_Free(uint8_t* buffer);
