#pragma once
// The Lua UI's memory.

// Not built yet: reserves the Lua UI's memory in the open allocation scope.
void LUI_Main();
