#pragma once
// The blocking popups of the online flows on local client 0: "popup_gettingdata" while online
// data is still coming, "popup_acceptinginvite" and "popup_connecting", one at a time.

#include <cstdint>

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

// Popup indices: 0 none, then the three popups in this order.
constexpr int LIVE_POPUP_COUNT = 4;
constexpr int LIVE_POPUP_ACCEPTING_INVITE = 1;
constexpr int LIVE_POPUP_GETTING_DATA = 2;
// The shown popup follows the wanted one at most once in this many ms.
constexpr int32_t LIVE_POPUP_CHANGE_MS = 500;

// Once an online frame: the wanted popup worked out, the shown one changed to it when the last
// change is old enough, and the shown one opened again when other code closed it.
void Live_PopupFrame();
// The wanted index: the deferred reconnect's, else the join's.
int Live_UpdatePopupState();
// Opens the popup of that index unless it is open; closes it unless it is wanted or shown.
void Live_ShowPopup(int index, int32_t now);
void Live_HidePopup(int controller, int index);
int Live_GetShownPopup();
