#pragma once
// Full-screen movies: requests from any thread, decoding on the cinematic thread into two
// frame buffers, the newest one uploaded into four textures on the render thread and drawn
// letterboxed to 16:9 with the "cinematic" code material.

#include <cstddef>
#include <cstdint>

constexpr uint32_t CIN_FLAG_WAIT_FOR_START = 0x1;
constexpr uint32_t CIN_FLAG_LOOP = 0x2;
constexpr uint32_t CIN_FLAG_PRELOAD = 0x4;
constexpr uint32_t CIN_FLAG_PAUSED_A = 0x10;
constexpr uint32_t CIN_FLAG_LOOP_TO_KEY = 0x40;
constexpr uint32_t CIN_FLAG_LIBRARY_PACED = 0x100;
constexpr uint32_t CIN_FLAG_START_AT_KEY = 0x200;
constexpr uint32_t CIN_FLAGS_LOOPING = CIN_FLAG_LOOP | CIN_FLAG_LOOP_TO_KEY;
constexpr uint32_t CIN_FLAGS_START_PAUSED = CIN_FLAG_PAUSED_A | CIN_FLAG_LIBRARY_PACED;
constexpr uint32_t CIN_MEMORY_SIZE = 26214400;
constexpr int CIN_NAME_SIZE = 256;
constexpr int CIN_ERROR_SIZE = 128;

constexpr int CIN_PAUSE_PLAYING = 0;
constexpr int CIN_PAUSE_PAUSED = 1;
constexpr int CIN_PAUSE_FROM_START = 2;

// Playback
void R_Cinematic_Init();
void R_Cinematic_Shutdown();
void R_Cinematic_StartWithVolume(const char* name, uint32_t flags, int startTimeMs, float volume);
void R_Cinematic_Stop();
void R_Cinematic_SetPause(int state, bool force);
bool R_Cinematic_TakePendingStart();
void R_Cinematic_ClearPendingStart();
// A start prepared without starting it yet.
void R_Cinematic_SetPendingStart(const char* name, uint32_t flags, float volume);
bool R_Cinematic_IsFinished();
bool R_Cinematic_IsActive();
bool R_Cinematic_IsPaused();
bool R_Cinematic_GetPlaying(char* outName, size_t size, int* outTimeMs);
void R_Cinematic_CloseForFatalError();
void R_Cinematic_PauseForDeviceReset();
void R_Cinematic_ResumeAfterDeviceReset();
// The library's allocator: the cinematic memory, 32-byte aligned; running out is fatal.
void* CinematicHunk_Alloc(size_t size);
void R_Cinematic_Thread(unsigned int slot);

// Frames, textures and sound tracks
void R_Cinematic_MakeBinkImage_PC();
void R_Cinematic_MakeBinkTexture();
void R_Cinematic_ReleaseFrameBuffers();
void R_Cinematic_ClearTextures();
void R_Cinematic_UploadFrame(bool wait);
void R_Cinematic_FrameStart();
bool R_Cinematic_HasPendingFrame();
void R_Cinematic_Draw(bool drawMovie, float alpha);
void R_Cinematic_DrawFullScreen();
void R_Cinematic_WaitForThread();

// Sound tracks of a movie: up to four track numbers below 128 and the movie's volume factor.
struct CinematicSound {
  uint32_t tracks[4];
  uint32_t count;
  float volume;
};
CinematicSound R_Cinematic_ChooseSound(const char* movie);
struct StringTable;
CinematicSound R_Cinematic_ChooseSoundFromTables(const char* movie, const StringTable* nonLocalized,
                                                 const StringTable* tracks);

// The letterbox: bars and the movie rectangle in display pixels.
struct CinematicLayout {
  float barW, barH;          // each bar: left/right (barW) or top/bottom (barH)
  float x, y, w, h;          // the movie
};
CinematicLayout R_Cinematic_Layout(float width, float height, float pixelAspect);

// Tests: no thread (ticks are run by hand), the movie folder, and views of the state.
void R_Cinematic_InitForTest(const char* movieFolder);
void R_Cinematic_TickForTest();
int R_Cinematic_GetLastDecodedForTest();
uint32_t R_Cinematic_GetCurrentFrameForTest();
const uint8_t* R_Cinematic_GetPlaneForTest(int buffer, int plane, uint32_t* width, uint32_t* height);
struct GfxImage;
GfxImage* R_Cinematic_GetImageForTest(int plane);
