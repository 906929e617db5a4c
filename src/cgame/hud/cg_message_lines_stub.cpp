// Stand-ins of the HUD layout the message lines read.

#include "cgame/hud/cg_message_lines.h"

// Not built yet: the HUD keeps its ordinary layout.
bool CG_IsAlternateHudLayout(int) { return false; }
