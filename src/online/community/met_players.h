#pragma once
// The record of players met online (recent_players.h), kept in the user's storage.

// The answers of the record's read (a failure first tells so, then the read is
// done either way) and of its write.
void MetPlayers_OnReadFailed(int controller);
void MetPlayers_OnReadDone(int controller);
void MetPlayers_OnWriteDone(int controller, bool written);
