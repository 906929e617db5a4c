#pragma once
// The sound system's distance table as game code reads it (entry 2 the widest fly-by band).

#include "sound/snd_helpers.h"
