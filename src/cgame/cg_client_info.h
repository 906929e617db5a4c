#pragma once
// The client game's character records: who each player and agent is, its team and the model
// names its body is built from, refreshed from every snapshot's client and agent records and
// copied for corpses. The shared animation code keeps its own per-client record (ClientInfo of
// the player animation); these are the client game's.

#include <cstdint>

#include "cgame/cg_active_frame.h"

struct AgentState;
struct ClientInfo;
struct ClientNetInfo;
struct ClientState;
struct EntityState;
struct XAnimTree;

constexpr int CG_CHARACTER_COUNT = 42;  // clients 0-17, agents 18-41
constexpr int CG_FIRST_AGENT = 18;
constexpr int CG_CORPSE_FIRST = 42, CG_CORPSE_RECORDS = 8;
constexpr int CG_AGENT_CORPSE_FIRST = 50, CG_AGENT_CORPSE_RECORDS = 8;
constexpr int CG_ATTACHMENTS = 20;
constexpr int CG_ATTACHMENT_TAGS = 16;
constexpr int CG_MODEL_NAME_SIZE = 64;
constexpr int CG_CUSTOMIZATION_PARTS = 4;
constexpr int CG_CS_TAG_NAMES = 3898;  // attachment tag names, 32 of them
constexpr int CG_TAG_NAME_COUNT = 32;

struct CgClientInfo {
  uint32_t characterNum;
  uint32_t valid;
  uint32_t seen;
  uint32_t team;
  uint32_t prevTeam;
  uint32_t appearance[4];
  char bodyModel[CG_MODEL_NAME_SIZE];
  char attachModels[CG_ATTACHMENTS][CG_MODEL_NAME_SIZE];
  char attachTags[CG_ATTACHMENT_TAGS][CG_MODEL_NAME_SIZE];
  uint32_t modelsChanged;
  uint8_t stowFailed;  // the stowed weapon would show through a wall: the body is built without it
  XAnimTree* tree;  // kept when the record is emptied
  uint8_t classFlag;
  uint8_t classPending;
  uint16_t classIndex;
  uint16_t classAnim;
  uint8_t classSecond;
  uint8_t classBytes[2];
  uint32_t classWord;
  uint32_t legsAnim;
  uint32_t torsoAnim;
  uint32_t characterWord;
  uint8_t appearanceFlag;
  uint32_t customizationCount;
  uint64_t customizationHandles[CG_CUSTOMIZATION_PARTS][2];
  uint16_t patch;
  uint16_t patchBacking;
  uint8_t emblem[2];
  uint32_t ownerWord;
  // Tracer styling: a non-zero interval word adds a shot to an even tracer interval; option bits
  // CG_TRACER_OPTION_* pick team styles and colours. Nothing sets them yet.
  uint32_t tracerIntervalWord;
  uint32_t tracerOptions;
};

// Null for numbers out of range.
CgClientInfo* CG_GetClientInfo(int localClient, int characterNum);
CgClientInfo* CG_GetCorpseInfo(int localClient, int entityNum);
CgClientInfo* CG_GetAgentCorpseInfo(int localClient, int entityNum);
// Empties every record (start-up).
void CG_ResetClientInfos(int localClient);

// changedSet: one bit per character whose body model changed.
void CG_ApplyClientState(int localClient, int clientNum, const ClientNetInfo* netInfo, const ClientState* cs,
                         CgClientInfo* ci, uint64_t* changedSet, bool flag);
void CG_ApplyAgentState(int localClient, int agentNum, const AgentState* as, CgClientInfo* ci, uint64_t* changedSet);
void CG_ApplyClientStateBasics(int localClient, const ClientState* cs, CgClientInfo* ci);
void CG_ApplyAgentStateBasics(int localClient, const AgentState* as, CgClientInfo* ci);
void CG_ClearClientInfo(int localClient, const ClientState* cs, CgClientInfo* ci);
void CG_CopyClientInfo(CgClientInfo* to, const CgClientInfo* from);
void CG_CopyCorpseInfo(CgClientInfo* corpse, const CgClientInfo* owner);
void CG_BuildAgentCorpseInfo(int localClient, const CgClientInfo* owner, const EntityState* es, CgClientInfo* corpse);
void CG_SetupCharacterAnimTree(int localClient, const EntityState* es, CgClientInfo* ci, bool checkAnimation);
// The shared animation code builds a body from its own record of the character: the record takes
// the names kept here, and a change of them (the models-changed flag, cleared) asks for a rebuild.
void CG_TakeCharacterModels(CgClientInfo* ci, ClientInfo* anim);
