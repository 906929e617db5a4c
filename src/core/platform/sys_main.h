#pragma once
// Process start-up and exit: the engine's entry, the localized message boxes, the
// single-instance lock file with its safe-mode prompt, the platform checks, the endless main
// loop and the quit road with the optional relaunch at exit.

#include <cstdint>

constexpr int SYS_COMMAND_LINE_SIZE = 1024;
constexpr int SYS_RELAUNCH_TEXT_SIZE = 1024;
constexpr const char* SYS_INSTANCE_LOCK_FILE = "__q7Exe";
constexpr int SYS_INSTANCE_LOCK_SIZE = 4;

// The quit-while-hosting wait (ms).
constexpr uint32_t SYS_DVAR_QUIT_HOSTING_WAIT = 0xE807ADC0;
constexpr int SYS_QUIT_HOSTING_WAIT_DEFAULT = 15000;
// The online layer's setting that disables the host-migration wait at quit.
constexpr uint32_t SYS_DVAR_NO_HOST_MIGRATION = 0x8DA26386;

// Resource string ids.
constexpr int SYS_STR_LANGUAGE = 2;
constexpr int SYS_STR_FILE_WRITE_TEXT = 18;
constexpr int SYS_STR_FILE_WRITE_TITLE = 19;
constexpr int SYS_STR_SAFE_MODE_TEXT = 20;
constexpr int SYS_STR_SAFE_MODE_TITLE = 21;
constexpr int SYS_STR_FATAL_ERROR = 22;
constexpr int SYS_STR_OUT_OF_MEMORY_TEXT = 24;
constexpr int SYS_STR_OUT_OF_MEMORY_TITLE = 25;
constexpr int SYS_STR_DIRECTX_TITLE = 27;
constexpr int SYS_STR_DIRECTX_TEXT = 28;
constexpr int SYS_STR_PROCESS_START_FAILED = 30;
constexpr int SYS_STR_CPU_TOO_SLOW = 31;

// Unattended state.
constexpr uint32_t SYS_UNATTENDED_UNDECIDED = 0;
constexpr uint32_t SYS_UNATTENDED_SHOW = 1;
constexpr uint32_t SYS_UNATTENDED_SKIP = 2;

// The engine's entry after the C run time; returns only on the early exits (code 0). The
// platform layer hands it the joined command line; instance handles do not exist here.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// The kept command line (searched for "+unattended").
void Com_SetCommandLine(const char* commandLine);
const char* Com_GetCommandLine();

bool Sys_LoadLanguageResource(int* languageIndex);
// "<string not found>" for an unknown id; otherwise the text in a rotating buffer with every
// backslash-n made a line break.
const char* Sys_GetResourceString(int id);

int Sys_MessageBox(const char* text, const char* title, int style, int defaultAnswer);
int Sys_MessageBoxOnWindow(void* window, const char* text, const char* title, int style,
                           int defaultAnswer);
void Sys_Unattended_f();
uint32_t Sys_GetUnattendedState();
// Decides the state from the kept command line when it is still undecided: true when message
// boxes are skipped (and no window is made).
bool Sys_IsUnattended();

// True when the command line begins with the word allowdupe, any case.
bool Sys_IsAllowDupeCommandLine(const char* commandLine);
// False: end the start (another instance runs, or Cancel at the prompt).
bool Sys_CheckSingleInstance();
void Sys_DeleteInstanceLock();
bool Sys_IsSafeModeChosen();

void Sys_CheckGraphicsToolConflict();
void Sys_InitPlatformChecks();
void Sys_RegisterWindowClass();
void Sys_CreateSplashWindow();
void Sys_ShowSplashWindow();
void Sys_HideSplashWindow();
void Sys_DestroySplashWindow();

// Quit road.
void Sys_RequestQuit();
bool Sys_IsQuitRequested();
// A quit on its way while the main thread is busy (a long script step of a map start runs on
// it): a quit asked for, a quit signal not taken yet, or "quit" waiting on the terminal. Any
// thread.
bool Sys_IsQuitPending();
// Forgets a request (and its queued callback's mark) so that a test can ask for another.
void Sys_ClearQuitRequestForTest();
void Sys_CheckQuitRequest();
void Sys_QuitCallback(int localClient);
[[noreturn]] void Com_Quit();
[[noreturn]] void Sys_Quit();

// Relaunch.
void Sys_RequestRelaunch(const char* executable, const char* arguments);
void Sys_RestartProcess();
// Restarts as this executable with no extra arguments once the queued quit runs.
void Sys_RequestRestart();
void Sys_BootRestart_f();
// "retaildev" [environment]: the online service environment (empty without an argument).
void Sys_RetailDev_f();
void Sys_LaunchRequestedProcess();

bool Sys_FileExists(const char* path);
// A copy of the clipboard's text, freed by the caller with Mem_Free; null when there is none.
char* Sys_GetClipboardData();
bool Sys_HasUserLocale();
