#pragma once
// Key bindings as the configuration writer saves them.

// Not built yet: writes one "bind" line per bound key to the open file handle.
void CL_WriteKeyBindings(int localClient, int fileHandle);
