#pragma once
// The game logic's player animation: at level start the player tree "multiplayer" with the
// animations of the player animation scripts, the table filled from it and the trees of the
// clients' records; per frame each playing client's legs and torso and, when its skeleton is
// computed, the bone controllers that turn its back towards the view.

#include <cstdint>

struct ClientInfo;
struct GameEntity;

// Within the level's script load: the tree's fixed nodes and the scripts' animations. A level
// whose zones hold no player tree plays without player animations.
void G_RegisterPlayerAnims();
// After the script load: the anim trees built, the player table filled from the scripts, a tree
// for every client record that has none.
void G_FinishPlayerAnims();
void G_FreePlayerAnimTrees();
bool G_PlayerAnimsLoaded();
// The game module's record of a client or agent slot (null outside them).
ClientInfo* G_GetClientAnimInfo(int entityNum);
// A new connection starts from a clean record; its tree stays.
void G_ResetClientAnimInfo(int clientNum);
// The module times playback reads, from the level frame.
void G_SetPlayerAnimTimes(int32_t levelTime, int32_t frameMsec);
// One frame of a playing client: its legs and torso from its entity state, played on its tree.
void G_UpdateClientAnimation(GameEntity* ent, ClientInfo* ci);
// The controller hook of the player rows: the record's angles computed without easing and set
// on the four back and pelvis bones and the root.
void G_PlayerController(const GameEntity* ent, int* partBits);
