#pragma once
// Console commands that the game logic handles for a running local server.

// Not built yet: takes "addip", "removeip" and "listip" (argument 0 of the current line).
bool G_ConsoleCommand();
