#pragma once
// Which listed players the local player may see: one small record per character, refreshed at
// every scene set-up by cheap direct traces, and at most one queued sight trace per local client
// and frame, handed to the listed players in turn.

#include <cstdint>

#include "cgame/entities/cg_trace.h"
#include "collision/cm_trace.h"

struct ClientEntity;

constexpr int CG_VIS_LIST_MAX = 42;  // every character
constexpr uint32_t CG_VIS_CONTENTS = 0x02805821;

// flagsA
constexpr uint8_t CG_VIS_QUEUED = 0x02;
constexpr uint8_t CG_VIS_NEXT_QUEUE_HEAD = 0x04;  // clear: "j_mainroot"
constexpr uint8_t CG_VIS_TEAMMATE = 0x18;         // the same-team shortcut applied
constexpr uint8_t CG_VIS_HEAD_BLOCKED = 0x20;
constexpr uint8_t CG_VIS_ROOT_BLOCKED = 0x40;
constexpr uint8_t CG_VIS_NEXT_CHECK_HEAD = 0x80;  // clear: "j_mainroot"
// flagsB
constexpr uint8_t CG_VIS_DIRECT_CLEAR = 0x01;
constexpr uint8_t CG_VIS_EFFECT_BLOCKED = 0x02;

struct CgPlayerVisibility {
  uint8_t flagsA;
  uint8_t flagsB;
  int32_t lastResult;  // 0 or less: clear
  // The queued sight trace; its result is the worker's until the handle reads done.
  CgTraceHandle handle;
  TraceResult queuedResult;
};

struct CgVisibilityList {
  uint16_t entities[CG_VIS_LIST_MAX];
  int count;
  int lastQueued;  // the entry that last queued a trace
};

// The sight of one character by another, a record per pair: a trace queued for the pair (its
// handle and result in the record, the pending flag set) is completed by the pair's update,
// which keeps "nothing or the target was hit" in the visible flag of the record's mode.
constexpr uint8_t CG_PAIR_PENDING = 0x02;
constexpr uint8_t CG_PAIR_MODE = 0x04;
constexpr uint8_t CG_PAIR_VISIBLE_IN_MODE = 0x08;
constexpr uint8_t CG_PAIR_VISIBLE = 0x10;
struct CgPairVisibility {
  uint8_t flags;
  CgTraceHandle handle;
  TraceResult result;
};
CgPairVisibility* CG_GetPairVisibility(int observer, int target);
void CG_UpdatePairVisibility(int observer, int target);

CgPlayerVisibility* CG_GetPlayerVisibility(int localClient, int entityNum);
CgVisibilityList* CG_GetVisibilityList(int localClient);
// Start-up: waits for queued traces, then empties the records and the list.
void CG_ResetPlayerVisibility(int localClient);

// The list of players to check: valid, drawn players other than the local one, in front of the view.
void CG_BuildVisibilityList(int localClient);
void CG_UpdatePlayerVisibility(int localClient);
void CG_CheckPlayerVisibility(int localClient, CgPlayerVisibility* vis, ClientEntity* cent, int listIndex,
                              bool* queued, uint32_t contents);
bool CG_IsEntityInViewCone(int localClient, const ClientEntity* cent, float cosLimit);
