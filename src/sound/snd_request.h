#pragma once
// Play requests: whether an alias can be heard from the listener.

#include "sound/snd_types.h"

// Distance limits blended between the two aliases by blend; a 2-D alias without the distance
// gate is always audible; with no active listener every spatialised alias is out of range.
bool SND_IsAliasAudible(const SndAlias* alias, const SndAlias* blendAlias, float blend, const float origin[3]);
