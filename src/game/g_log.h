#pragma once
// The game log: lines of match events (kills, pick-ups) for the server's log readers.

// Appends a formatted line to the game log; nothing while no log is open.
void G_GameLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where the lines go; null closes the log.
using GameLogSink = void (*)(const char* line);
void G_SetGameLogSink(GameLogSink sink);
