#pragma once
// The renderer lock that the back end holds while it draws.

// Not built yet: takes the renderer lock (the back-end lock of the thread slots).
void R_AcquireRendererLock();
