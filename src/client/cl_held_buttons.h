#pragma once
// The held-button records of a local client.

// Releases every input button that any key (or a console line) holds: a map restart starts
// with none held.
void CL_ClearHeldButtons(int localClient);
