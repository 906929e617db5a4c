#pragma once
// Shared by the level's own files.

// The shared rules reach the game's entities through this while the game runs on the thread.
void G_InstallGameContext();
void G_RemoveGameContext();
// The level clock that the common frame and the world queries read.
void G_SyncLevelTime();

// The level's scripts: loaded at a fresh start (a restart keeps them; the script classes start
// over either way), started once the entities exist, ended at shutdown, unloaded with the
// level's resources.
void G_LoadLevelScripts(bool restart);
void G_StartLevelScripts();
void G_EndLevelScripts();
void G_UnloadLevelScripts();
// The VM's part of the frame: due threads, and one time step.
void G_RunDueScriptThreads();
void G_RunScriptFrame();
