#pragma once
// The one clan change that runs at a time (create, accept or decline a proposal, remove a
// member, change a member's status, leave, hand over leadership): one teams-service request, the
// updating popup while it runs, and its message in the finished popup.

#include <cstdint>

#include "online/services/qv_remote_task.h"

constexpr uint32_t CLAN_PV_MIN_OPERATION_TIME = 0xF2839D7D;
constexpr int CLAN_CREATE_NAME_MAX = 16;
constexpr char CLAN_MENU_UPDATING[] = "popup_cobalt_clan_updating";
constexpr char CLAN_MENU_FINISHED[] = "popup_update_clan_finished";

enum ClanOpState : uint32_t {
  CLAN_OP_IDLE = 0,
  CLAN_OP_CREATE = 1,
  CLAN_OP_FINISHING = 2,
  CLAN_OP_INVITE_LOOKUP = 3,
  CLAN_OP_INVITE_PROPOSE = 4,
  CLAN_OP_ACCEPT = 5,
  CLAN_OP_DECLINE = 6,
  CLAN_OP_KICK = 7,
  CLAN_OP_CHANGE_STATUS = 8,
  CLAN_OP_LEAVE = 9,
  CLAN_OP_TRANSFER = 10,
  CLAN_OP_PROFILE_FETCH = 11,
  CLAN_OP_PROFILE_SEND = 12,
  CLAN_OP_RENAME = 13,
};

struct ClanOperation {
  qvReference<qvRemoteTask> task;
  uint32_t state;
  int32_t controller;          // -1 when none
  int32_t earliestCompletion;  // no result is acted on before it
};

// The player's edit of the public profile; an empty text keeps the downloaded value.
struct ClanProfileEdit {
  char name[64];
  char tag[6];
  char motto[25];
  int32_t background;  // -1: keep
};

// The menus the operations open and leave, and the party's error popup; set by the engine.
struct ClanMenuHooks {
  void (*openMenu)(int controller, const char* menu);
  void (*leaveMenu)(int controller, const char* menu);
  void (*showPartyError)(int controller, const char* key);
  // The offensive-text test of a clan name (null: every name passes).
  bool (*isOffensive)(const char* text);
};
void Clan_SetMenuHooks(const ClanMenuHooks& hooks);

// The operation slot back to idle (at start-up).
void Clan_ResetOperation();
// Run by Clan_Frame for its controller.
void Clan_OperationFrame(int controller);
// Going offline ends the running operation without a message; true when it was ended.
bool Clan_CancelIfOffline();

// The text-entry callback of the create prompt.
void Clan_StartCreate(int localClient, bool confirmed, const char* name);
void Clan_StartAcceptProposal(int controller, int proposal);
void Clan_StartDeclineProposal(int controller, int proposal);
void Clan_StartKick(int controller);
// 1 makes the selected member co-leader, 0 a plain member.
void Clan_StartChangeStatus(int controller, int coLeader);
void Clan_StartLeave(int controller);
void Clan_StartTransferLeadership(int controller);

// Fetches the profile again, then sends it with the edit (texts may be null: kept); a name
// renames the clan once the profile is stored. The last value is not used.
void Clan_StartProfileUpdate(int controller, const char* name, const char* tag, const char* motto, int background,
                             int unused);
void Clan_SendProfileUpdate(int controller);

const ClanOperation* Clan_GetOperation();
