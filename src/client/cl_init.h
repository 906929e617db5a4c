#pragma once
// The client's start-up steps that engine initialisation drives.

// The game-message windows' settings (cl_gamemsg.h).
void CL_RegisterConsoleDvars();
// The client's renderer media: renderer-started and the console materials and fonts.
void CL_InitRendererMedia();
void CL_ShutdownRendererMedia();
bool CL_AreRendererMediaReady();
// The front end's start on the main thread: the user interface unless it runs already, then the
// attachment-kit tables again (the customization tables are not built).
void CL_StartFrontEnd();
