#pragma once
// The online layer's state that the error path resets.

// Not built yet: clears the online layer's two pending-message flags.
void Live_ClearPendingMessageFlags();
// Marks the current game as online or not.
void Live_SetOnlineGame(bool online);
// Forgets the online flows' popups: none wanted, none shown.
void Live_ClearPopupState();
