#include "sound/snd_alias.h"

// Not built yet: no alias list exists.
SndAliasList* SND_FindAliasList(const char*) { return nullptr; }
