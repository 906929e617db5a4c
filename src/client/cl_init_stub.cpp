#include "client/cl_init.h"

// Not built yet: nothing is made, so the media count as made once asked for.
static bool s_clInitStubMedia;

void CL_RegisterConsoleDvars() {}
void CL_InitRendererMedia() { s_clInitStubMedia = true; }
bool CL_AreRendererMediaReady() { return s_clInitStubMedia; }
void CL_StartFrontEnd() {}
void CL_ShutdownRendererMedia() { s_clInitStubMedia = false; }
