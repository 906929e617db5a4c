#pragma once
// The server's snapshot building state that the error recovery resets.

// Not built yet: clears the calling thread's current-snapshot pointer.
void SV_ClearCurrentSnapshot();
