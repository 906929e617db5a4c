#pragma once
// Recommended settings from the hardware table "configure_mp.csv": a processor section chosen
// by processor figure, memory and cores, a video-memory section and a graphics-card section
// chosen by a pattern over the card's name. Each chosen line sets variables by name and
// archives them; a checksum of the table tells later starts that it changed.

#include <cstdint>

constexpr const char* COM_CONFIGURE_FILE = "configure_mp.csv";
// The recommended settings have been applied once (archived).
constexpr uint32_t COM_DVAR_CONFIGURED = 0x706663C2;
constexpr int COM_CONFIGURE_MAX_DVARS = 64;
constexpr int COM_CONFIGURE_MAX_TEXT = 31;
// A collapsed card pattern must stay below this many characters.
constexpr int COM_GPU_PATTERN_MAX = 1022;
// Tables beyond this are refused before any memory is taken for them.
constexpr int COM_CONFIGURE_FILE_MAX = 0x100000;

// The machine as the table is matched against it.
struct ComHardwareInfo {
  double configureGHz;
  int32_t sysMB;
  int32_t physicalCpuCount;
  const char* gpuDescription;
  uint64_t videoMemory;
};

// Run options: after applying, restart or reconfigure video and run "options_graphics.cfg".
constexpr int COM_CONFIGURE_RUN_OPTIONS = 1;

void Com_ConfigureFromHardware(int localClient, int runOptions);
bool Com_CheckConfigureFileChanged();
bool Com_MatchGpuPattern(const char* pattern, const char* text);

// The table's steps on a given machine and text (len bytes, zero-terminated): every check of
// the whole table comes before the first variable is set. Returns the checksum recorded.
uint32_t Com_ConfigureFromTable(int localClient, int runOptions, const ComHardwareInfo* info,
                                const char* text, int len);
// (h AND 0x0FFFFFFF) + 1 over every byte of the text: never 0.
uint32_t Com_ConfigureChecksum(const char* text, int len);
