#pragma once
// The player-state words of a remote view: the entity whose camera the player looks through
// (a steered missile; 2047 none) and the camera tag it names, an index into the camera-tag
// configstrings. Both are networked words no other rule claims.

#include "bgame/bg_state.h"

inline int BG_GetViewLinkedEntity(const PlayerState* ps) { return ps->psMember024; }
inline int BG_GetCameraTagIndex(const PlayerState* ps) { return ps->psMember170; }
