/*
 * Forwards the renderer's lock request to the platform layer's back-end lock.
 */
#include "render/backend/r_lock.h"

#include "core/platform/sys_thread.h"

void R_AcquireRendererLock() { Sys_EnterBackendLock(); }
