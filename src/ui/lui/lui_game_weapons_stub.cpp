#include "ui/lui/lui_game.h"

// Not built yet: the action slots have no icon.
const Material* LUI_GetActionSlotMaterial(int, int) { return nullptr; }
