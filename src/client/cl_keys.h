#pragma once
// Key bindings as the configuration writer saves them.

// Not built yet: writes one "bind" line per bound key to the open file handle.
void CL_WriteKeyBindings(int localClient, int fileHandle);

// Not built yet: whether the key (key code) is down in the local client's key-state table.
bool CL_IsKeyDown(int localClient, int key);
