#pragma once
// The client's table from controllers to local clients.

// Not built yet: the local client a controller drives (one local client: the controller itself).
int CL_GetLocalClientForController(int controller);
