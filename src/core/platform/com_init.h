#pragma once
// Engine initialisation and shutdown: the command line split into lines, the start-up order,
// the post-initialisation that every error recovery runs again, and the ordered shutdown.

constexpr int COM_MAX_COMMAND_LINES = 32;

// Errors during it end the process.
void Com_Init(char* commandLine);
void Com_InitBody(char* commandLine);
void Com_PostInit();
void Com_InitDvars();
// Splits in place at every '+' and line feed (at most 32 lines) and blanks every line that
// does not begin with a kept prefix.
void Com_ParseCommandLine(char* commandLine);
int Com_GetCommandLineCount();
const char* Com_GetCommandLineLine(int index);
bool Com_IsSafeMode();
void Com_ExecStartupCommands();
// Disconnects local client 0, stops the server thread and shuts the local server down with
// the reason, then resets what a restart resets.
void Com_ShutdownLocalServer(const char* reason);
// After a level-1 error in an online game: only while the depot is enabled.
void Com_ReloadFrontEndZones();
bool Com_IsSoundRunning();
bool Com_IsEngineInitialized();
void Com_Shutdown();
