/*
 * Declares the C++ side of the agent script interface in two shapes. Field access takes an entity
 * pointer and a table row, while the methods share one signature that starts with a numeric entity
 * reference. Nothing here returns a script value through C++: apart from the field setter's bool,
 * every function is void. Registration ties script field numbers to rows, so the registered
 * numbering and the row-based accessors have to agree.
 */
#pragma once
// The agents' script interface: the fields of agent entities, their methods (called on agent
// entities only; every refusal is the wordless script error and writes nothing) and the agent
// limit function.

#include <cstdint>

// Registers the agent field table on class "entity" with field numbers 0xA000 + row.
void SV_AgentRegisterFields();
// By row index; false when the row is not one of the table's.
void SV_AgentGetField(struct GameEntity* ent, int row);
// The row is the field number less 0xA000, so field 0xA003 is row 3. Passing the full field number
// would select the wrong row. Only this setter reports an unknown row through its return value;
// the getter returns void, so its caller gets no such signal.
bool SV_AgentSetField(struct GameEntity* ent, int row);

// The methods from here to GScr_AgentSetCostume and on to GScr_AgentCutPath keep this exact
// parameter list, so one function pointer type fits them all. The second parameter is unnamed.
void GScr_AgentTraverseNode(uint32_t entref, uint32_t);
void GScr_AgentTraverseNextNode(uint32_t entref, uint32_t);
void GScr_AgentTraversePrevNode(uint32_t entref, uint32_t);
void GScr_AgentSpawn(uint32_t entref, uint32_t);
void GScr_AgentDamage(uint32_t entref, uint32_t);
void GScr_AgentNoticeEntity(uint32_t entref, uint32_t);
void GScr_AgentCorpse(uint32_t entref, uint32_t);
// A query like this still returns void, so C++ callers cannot read the answer from the call
// itself.
void GScr_AgentCanSee(uint32_t entref, uint32_t);
void GScr_AgentSetAltGoal(uint32_t entref, uint32_t);
void GScr_AgentSetGoalPos(uint32_t entref, uint32_t);
void GScr_AgentGetGoalPos(uint32_t entref, uint32_t);
void GScr_AgentSetGoalNode(uint32_t entref, uint32_t);
void GScr_AgentSetGoalEntity(uint32_t entref, uint32_t);
void GScr_AgentSetGoalRadius(uint32_t entref, uint32_t);
void GScr_AgentSetTurnValues(uint32_t entref, uint32_t);
void GScr_AgentSetOrientMode(uint32_t entref, uint32_t);
void GScr_AgentSetAnimMode(uint32_t entref, uint32_t);
void GScr_AgentSetPhysicsMode(uint32_t entref, uint32_t);
void GScr_AgentSetContentsKind(uint32_t entref, uint32_t);
void GScr_AgentSetMoveValue(uint32_t entref, uint32_t);
void GScr_AgentGetMoveValue(uint32_t entref, uint32_t);
void GScr_AgentMelee(uint32_t entref, uint32_t);
void GScr_AgentScripted(uint32_t entref, uint32_t);
void GScr_AgentStartJump(uint32_t entref, uint32_t);
void GScr_AgentStartTimedMove(uint32_t entref, uint32_t);
void GScr_AgentSetViewHeight(uint32_t entref, uint32_t);
void GScr_AgentClaimNode(uint32_t entref, uint32_t);
void GScr_AgentReleaseClaimedNode(uint32_t entref, uint32_t);
void GScr_AgentLookaheadDir(uint32_t entref, uint32_t);
void GScr_AgentPathEnd(uint32_t entref, uint32_t);
void GScr_AgentPlayAlignedAnim(uint32_t entref, uint32_t);
void GScr_AgentKill(uint32_t entref, uint32_t);
void GScr_AgentFreeScriptObject(uint32_t entref, uint32_t);
void GScr_AgentNothing(uint32_t entref, uint32_t);
void GScr_AgentSetCostume(uint32_t entref, uint32_t);
void GScr_AgentSetKind(uint32_t entref, uint32_t);
// Separate from GScr_AgentSetMoveFlag10, despite the shared number.
void GScr_AgentSetPathFlag10(uint32_t entref, uint32_t);
void GScr_AgentSetMoveFlag1(uint32_t entref, uint32_t);
void GScr_AgentBulletHit(uint32_t entref, uint32_t);
void GScr_AgentSetMoveFlag2(uint32_t entref, uint32_t);
void GScr_AgentSetMoveFlag4(uint32_t entref, uint32_t);
void GScr_AgentSetWatchFlag(uint32_t entref, uint32_t);
void GScr_AgentSetMoveFlag10(uint32_t entref, uint32_t);
void GScr_AgentSetMoveFlag8(uint32_t entref, uint32_t);
void GScr_AgentSetAnimatedClip(uint32_t entref, uint32_t);
void GScr_AgentSetForcedTarget(uint32_t entref, uint32_t);
void GScr_AgentPathNodes(uint32_t entref, uint32_t);
void GScr_AgentGetPhysicsMode(uint32_t entref, uint32_t);
void GScr_AgentSetMoveRadius(uint32_t entref, uint32_t);
void GScr_AgentGetMoveRadius(uint32_t entref, uint32_t);
void GScr_AgentAttachMotion(uint32_t entref, uint32_t);
void GScr_AgentClearPath(uint32_t entref, uint32_t);
void GScr_AgentCutPath(uint32_t entref, uint32_t);
// Takes no entity reference, so its type differs from the methods above and it cannot share their
// function pointer type.
void GScr_GetMaxAgents();
