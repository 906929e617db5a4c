#include "sound/snd_init.h"

void SND_Init() {}
