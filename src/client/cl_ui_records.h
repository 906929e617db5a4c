#pragma once
// Client records the UI scripts change: the match data received from the server and the flag
// of an accepted invitation.

// Forgets the match data received from the server.
void CL_ClearClientMatchData(int localClient);

bool CL_InviteAccepted();
void CL_SetInviteAccepted(bool accepted);
