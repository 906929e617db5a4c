#pragma once
// The held-button records of a local client.

// Not built yet: forgets the buttons held across a map restart.
void CL_ClearHeldButtons(int localClient);
