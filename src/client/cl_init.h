#pragma once
// The client's start-up steps that engine initialisation drives.

// Not built yet: registers the console message windows' settings.
void CL_RegisterConsoleDvars();
// Not built yet: registers the client's renderer media (fonts, materials of the screens).
void CL_InitRendererMedia();
// Not built yet: releases the client's renderer media.
void CL_ShutdownRendererMedia();
// Not built yet: whether the renderer media have been made since the last renderer start.
bool CL_AreRendererMediaReady();
// Not built yet: starts the client's user interface on the main thread and reloads the customization tables.
void CL_StartFrontEnd();
