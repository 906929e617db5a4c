#pragma once
// The online middleware's memory hooks.

// Not built yet: installs the middleware's allocator hooks.
void qvMem_InstallHooks(bool enable);
