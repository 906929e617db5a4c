#pragma once
// The rhythm of automatic fire sounds (one record per firing entity and weapon, played once a
// frame at the weapon's own period), sounds that must play after a delay, and the whizby of a
// bullet passing close to the listener.

#include <cstdint>

struct ClientEntity;
struct MemFile;
struct SndAliasList;

constexpr int CG_FIRE_LOOP_RECORDS = 64;
constexpr int CG_DELAYED_SOUNDS = 16;
constexpr int CG_WHIZBY_REQUESTS = 4;
constexpr int CG_SOUND_RESTORE_RECORDS = 16;
constexpr int CG_FIRE_PERIOD_FLOOR = 60;     // a period under 61 ms plays every 60 ms
constexpr int CG_FIRE_LOOP_IDLE_MS = 301;    // an inactive record this old is freed
constexpr int CG_DELAYED_SOUND_MIN_MS = 10;  // shorter delays play at once
constexpr float CG_WHIZBY_MIN_DISTANCE = 64.0f;
constexpr uint32_t CG_DVAR_PAUSE = 0x58E43615;  // int 0..2: not 0 while the game is paused

void CG_NoteFireLoopShot(int localClientNum, uint64_t entityKey, uint32_t weapon, int hand, bool altMode,
                         bool option1, bool option2, bool option3, uint32_t context, bool keepAlive);
// An automatic weapon's shot: its entity's record (key = entity number + 1) keeps the rhythm.
void CG_PlayAutoFireSound(int localClientNum, ClientEntity* cent, uint32_t weapon, bool alt, const char* flashTag,
                          bool own, bool left);
void CG_UpdateWeaponSounds();
void CG_StopFireLoopsForEntity(uint64_t entityKey);
void CG_PlaySoundDelayed(int delayMs, int localClientNum, int entityNum, const float* position, SndAliasList* alias,
                         float param1, float param2);
void CG_QueueBulletWhizby(int aliasSet, int entityNum, const float* start, const float* end);
void CG_BulletWhizbyForPath(int localClientNum, int entityNum, const float* start, const float* end, bool special);
void CG_PlayWhizbySound(int localClientNum, int entityNum, int band, const float* segmentStart,
                        const float* segmentEnd, bool special);
void CG_ResetWeaponSounds();
// The listener's place for the local client: the frame's listener origin.
void CG_GetListenerOrigin(int localClientNum, float* out);
// Tests: the clock the update reads (null restores Sys_GetTimeMs).
void CG_SetWeaponSoundClock(uint32_t (*clock)());
// The number of fire records in use.
int CG_CountFireLoops();

// The client game's part of the sound system's saved state: a 4-byte count, then per record a
// 4-byte and a 2-byte value, the alias (by its list's name), and two 4-byte values. Records past
// the table are read and dropped; a short file is the memory file's drop error.
struct CgSoundRestoreRecord {
  bool used;
  uint32_t first;
  uint16_t second;
  SndAliasList* alias;
  uint32_t third, fourth;
};
void CG_RestoreSoundRecords(MemFile* file);
const CgSoundRestoreRecord* CG_GetSoundRestoreRecord(int index);
