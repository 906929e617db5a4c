#include "sound/snd_init.h"

#include "sound/snd_alias.h"

// Not built yet: no device opens; only the alias selection's cache is set up.
void SND_Init() { SND_InitAliasCache(); }
