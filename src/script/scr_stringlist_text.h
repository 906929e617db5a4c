#pragma once
// Script strings: texts by address and the user bits, as memory files use them.

#include <cstdint>

// Not built yet: whether the text lies inside the script-string text memory.
bool SL_IsScriptStringText(const char* text);
// Not built yet: the id of a text inside the script-string text memory (0 when it is not one).
uint32_t SL_GetStringIdFromText(const char* text);
// Not built yet: clears the user bits on every string carrying any of them and drops one
// reference of each.
void SL_RemoveUser(uint32_t userMask);
