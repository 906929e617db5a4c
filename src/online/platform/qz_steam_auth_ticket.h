#pragma once
// The platform client as the authentication's ticket source: the signed-in user's name and
// the encrypted application ticket, over the platform service.

// Hands the platform's ticket source to every platform authentication of the process.
void QZSteam_InstallAuthTicketSource();
