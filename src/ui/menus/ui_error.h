#pragma once
// The old menu system on the error path.

// The lobby menu command after an error; 0 (none) outside a lobby.
int UI_GetLobbyMenuCommandOrNone();
// Empties the error text and its pending flag; the error popup takes the keys again.
void UI_ClearError(int localClient);
