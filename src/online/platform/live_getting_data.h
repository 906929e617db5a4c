#pragma once
// The "popup_gettingdata" popup of local client 0, shown while online data is still coming.

constexpr const char* LIVE_GETTING_DATA_POPUP = "popup_gettingdata";

// Whether the popup may be shown for the controller: while one of its online prerequisites is
// still unmet.
bool Live_CanShowGettingDataPopup(int controller);
// Opens the popup as a modal popup of local client 0, unless the split-screen sign-in menu is
// open, no menu is active or it is open already; true when it was opened.
bool Live_OpenGettingDataPopup();
bool Live_IsGettingDataPopupOpen();
// Closes the popup, unless online play waits for a prerequisite of controller 0.
void Live_CloseGettingDataPopup();
