#pragma once
// The client's start-up steps that engine initialisation drives.

// The game-message windows' settings (cl_gamemsg.h).
void CL_RegisterConsoleDvars();
// The client's renderer media: renderer-started and the console materials and fonts.
void CL_InitRendererMedia();
void CL_ShutdownRendererMedia();
bool CL_AreRendererMediaReady();
// Not built yet: starts the client's user interface on the main thread and reloads the customization tables.
void CL_StartFrontEnd();
