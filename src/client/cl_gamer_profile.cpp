// The gamer profile record, its named variables and the two settings files.

#include "client/cl_gamer_profile.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "render/backend/r_thread.h"

namespace {

// One row per variable that other code can reach by name. The offset and size locate the value as
// raw bytes inside GamerProfile, and the type tells the getters and setters how to interpret them.
struct GamerProfileVariable {
  const char* name;
  uint32_t offset;
  uint32_t type;
  uint32_t size;
};

// Describes how one record field is stored in a settings file. Numeric rows leave poolOffset and
// size at zero because their value sits in the slot itself; strings and bit sets use both to find
// their bytes in the file data's pool.
struct GamerProfileFileEntry {
  uint32_t offset;  // of the record field; unused for retired ids
  uint32_t type;
  uint16_t poolOffset;
  uint16_t size;
};

#define GP_FIELD(f) static_cast<uint32_t>(offsetof(GamerProfile, f))
// The variable's name is the field's own name turned into text, so renaming a record field also
// renames the variable that callers look up.
#define GP_VAR(f, t) {#f, GP_FIELD(f), t, static_cast<uint32_t>(sizeof(GamerProfile::f))}

// A variable's number is its position here, and GamerProfile_SetValue takes that number, so
// reordering rows changes which variable a held number means. The row count must equal the array
// size: with fewer rows, the tail would have null names, which the name search would then compare.
const GamerProfileVariable kVariables[GAMER_PROFILE_VARIABLE_COUNT] = {
    GP_VAR(percentcompletesp, GPVT_INT),
    GP_VAR(percentcompletemp, GPVT_INT),
    GP_VAR(percentcompleteso, GPVT_INT),
    GP_VAR(autoAim, GPVT_BOOL),
    GP_VAR(renderColorBlind, GPVT_BOOL),
    GP_VAR(invertedPitch, GPVT_BOOL),
    GP_VAR(viewSensitivityPitch, GPVT_FLOAT),
    GP_VAR(gpadButtonsConfig, GPVT_STRING),
    GP_VAR(gpadSticksConfig, GPVT_STRING),
    GP_VAR(rumble, GPVT_BOOL),
    GP_VAR(canSkipOffensiveMissions, GPVT_BOOL),
    GP_VAR(leanEnabled, GPVT_BOOL),
    GP_VAR(snd_volume, GPVT_FLOAT),
    GP_VAR(blacklevel, GPVT_FLOAT),
    GP_VAR(safeareaHorizontal, GPVT_FLOAT),
    GP_VAR(safeareaVertical, GPVT_FLOAT),
    GP_VAR(hasEverPlayed_MainMenu, GPVT_BOOL),
    GP_VAR(hasEverPlayed_SP, GPVT_BOOL),
    GP_VAR(hasEverPlayed_SO, GPVT_BOOL),
    GP_VAR(hasEverPlayed_MP, GPVT_BOOL),
    GP_VAR(showBlood, GPVT_BOOL),
    GP_VAR(showCrosshair, GPVT_BOOL),
    GP_VAR(showDamageFeedback, GPVT_BOOL),
    GP_VAR(hasUnlockedAll_SP, GPVT_BOOL),
    GP_VAR(resumeIsGameCompleted, GPVT_BOOL),
    GP_VAR(hasBeenNotifiedCampaignCompleted, GPVT_BOOL),
    GP_VAR(sp_mpGearUnlocks, GPVT_BITS),
    GP_VAR(ach_exoSurvivalVeteran, GPVT_INT),
    GP_VAR(ach_classWarfare_light, GPVT_INT),
    GP_VAR(ach_classWarfare_heavy, GPVT_INT),
    GP_VAR(ach_classWarfare_specialist, GPVT_INT),
    GP_VAR(pushToTalk, GPVT_BOOL),
    GP_VAR(displayKillstreakCounter, GPVT_BOOL),
    GP_VAR(viewedPatchNotesVersion, GPVT_INT),
    GP_VAR(viewedGameInfosVersion, GPVT_INT),
    GP_VAR(cardIcon, GPVT_SHORT),
    GP_VAR(cardTitle, GPVT_SHORT),
    GP_VAR(experience_MP, GPVT_INT),
    GP_VAR(prestige_MP, GPVT_INT),
    GP_VAR(iconUnlocked, GPVT_BITS),
    GP_VAR(titleUnlocked, GPVT_BITS),
    GP_VAR(iconNew, GPVT_BITS),
    GP_VAR(titleNew, GPVT_BITS),
    GP_VAR(unlock, GPVT_BITS),
    GP_VAR(unlockNew, GPVT_BITS),
    GP_VAR(clanPrefix, GPVT_STRING),
    GP_VAR(useCobaltClanTag, GPVT_BYTE),
    GP_VAR(cobaltClanTagText, GPVT_STRING),
    GP_VAR(cobaltClanLevel, GPVT_INT),
    GP_VAR(gpadEnabled, GPVT_BOOL),
    GP_VAR(firstTimePlayedSPTime, GPVT_INT),
    GP_VAR(speechReduced, GPVT_BOOL),
    GP_VAR(autoWeaponSwitch, GPVT_BOOL),
    GP_VAR(autoMantle, GPVT_BOOL),
    GP_VAR(aimAssistLockon, GPVT_BOOL),
    GP_VAR(aimAssistSlowdown, GPVT_BOOL),
    GP_VAR(exoShieldHoldEnabled, GPVT_BOOL),
    GP_VAR(doubleTapDodgeEnabled, GPVT_BOOL),
    GP_VAR(mp_StartCRPLobby, GPVT_BOOL),
    GP_VAR(introMoviesViewed, GPVT_BYTE),
    GP_VAR(viewSensitivityYaw, GPVT_FLOAT),
    GP_VAR(privatePartyOpen, GPVT_BOOL),
    GP_VAR(acceptedEULA, GPVT_BOOL),
    GP_VAR(displayMedalSplashes, GPVT_BOOL),
    GP_VAR(displayWeaponEmblems, GPVT_BOOL),
    GP_VAR(weaponXCamoUnlocked, GPVT_BITS),
    GP_VAR(miscItemUnlocked, GPVT_BITS),
};

#define GP_NUM(f, t) {GP_FIELD(f), t, 0, 0}
// The pool offset is chosen by hand, and ranges within one file must not overlap. Offsets do not
// follow id order: sp_mpGearUnlocks at 583 sits between clanPrefix at 578 and cobaltClanTagText at
// 592. Offset plus size must also stay below GAMER_PROFILE_POOL_SIZE, or the parser rejects the
// entry.
#define GP_POOL(f, t, at) {GP_FIELD(f), t, at, static_cast<uint16_t>(sizeof(GamerProfile::f))}
// Keeps the place of an id that no longer has a field. Deleting the row instead would shift every
// later id, and values in existing files would then be matched to the wrong fields.
#define GP_RETIRED {0, GPVT_NONE, 0, 0}

// Indexed by entry id.
const GamerProfileFileEntry kCommonEntries[GAMER_PROFILE_COMMON_ENTRIES] = {
    GP_NUM(invertedPitch, GPVT_BOOL),
    GP_NUM(autoAim, GPVT_BOOL),
    GP_NUM(viewSensitivityPitch, GPVT_FLOAT),
    GP_NUM(extraFloats[0], GPVT_FLOAT),
    GP_NUM(extraFloats[1], GPVT_FLOAT),
    GP_NUM(blacklevel, GPVT_FLOAT),
    GP_NUM(snd_volume, GPVT_FLOAT),
    GP_NUM(safeareaHorizontal, GPVT_FLOAT),
    GP_NUM(safeareaVertical, GPVT_FLOAT),
    GP_NUM(timePlayedSP, GPVT_INT),
    GP_NUM(timePlayedMP, GPVT_INT),
    GP_NUM(timePlayedSO, GPVT_INT),
    GP_NUM(percentcompletesp, GPVT_INT),
    GP_NUM(percentcompletemp, GPVT_INT),
    GP_NUM(percentcompleteso, GPVT_INT),
    GP_NUM(hasEverPlayed_MainMenu, GPVT_BOOL),
    GP_NUM(hasEverPlayed_SP, GPVT_BOOL),
    GP_NUM(hasEverPlayed_SO, GPVT_BOOL),
    GP_NUM(hasEverPlayed_MP, GPVT_BOOL),
    GP_NUM(canSkipOffensiveMissions, GPVT_BOOL),
    GP_NUM(rumble, GPVT_BOOL),
    GP_RETIRED,
    GP_POOL(gpadButtonsConfig, GPVT_STRING, 0),
    GP_POOL(gpadSticksConfig, GPVT_STRING, 32),
    GP_NUM(viewedPatchNotesVersion, GPVT_INT),
    GP_NUM(viewedGameInfosVersion, GPVT_INT),
    GP_NUM(cardIcon, GPVT_SHORT),
    GP_NUM(cardTitle, GPVT_SHORT),
    GP_NUM(experience_MP, GPVT_INT),
    GP_NUM(prestige_MP, GPVT_INT),
    GP_POOL(iconUnlocked, GPVT_BITS, 64),
    GP_POOL(titleUnlocked, GPVT_BITS, 192),
    GP_POOL(iconNew, GPVT_BITS, 320),
    GP_POOL(titleNew, GPVT_BITS, 448),
    GP_POOL(unlock, GPVT_BITS, 576),
    GP_POOL(unlockNew, GPVT_BITS, 577),
    GP_POOL(clanPrefix, GPVT_STRING, 578),
    GP_NUM(leanEnabled, GPVT_BOOL),
    GP_NUM(useCobaltClanTag, GPVT_BOOL),
    GP_POOL(cobaltClanTagText, GPVT_STRING, 592),
    GP_NUM(cobaltClanLevel, GPVT_INT),
    GP_RETIRED,
    GP_NUM(extraInt, GPVT_INT),
    GP_RETIRED,
    GP_NUM(renderColorBlind, GPVT_BOOL),
    GP_NUM(gpadEnabled, GPVT_BOOL),
    GP_RETIRED,
    GP_NUM(firstTimePlayedSPTime, GPVT_INT),
    GP_NUM(speechReduced, GPVT_BOOL),
    GP_NUM(autoWeaponSwitch, GPVT_BOOL),
    GP_NUM(autoMantle, GPVT_BOOL),
    GP_NUM(aimAssistLockon, GPVT_BOOL),
    GP_NUM(aimAssistSlowdown, GPVT_BOOL),
    GP_NUM(exoShieldHoldEnabled, GPVT_BOOL),
    GP_POOL(sp_mpGearUnlocks, GPVT_BITS, 583),
    GP_NUM(doubleTapDodgeEnabled, GPVT_BOOL),
    GP_NUM(mp_StartCRPLobby, GPVT_BOOL),
    GP_RETIRED,
    GP_NUM(viewSensitivityYaw, GPVT_FLOAT),
    GP_NUM(hasUnlockedAll_SP, GPVT_BOOL),
    GP_NUM(resumeIsGameCompleted, GPVT_BOOL),
    GP_NUM(hasBeenNotifiedCampaignCompleted, GPVT_BOOL),
    GP_NUM(showBlood, GPVT_BOOL),
    GP_NUM(showCrosshair, GPVT_BOOL),
    GP_NUM(showDamageFeedback, GPVT_BOOL),
    GP_NUM(privatePartyOpen, GPVT_BOOL),
    GP_NUM(acceptedEULA, GPVT_BOOL),
    GP_NUM(displayMedalSplashes, GPVT_BOOL),
    GP_NUM(displayWeaponEmblems, GPVT_BOOL),
    GP_POOL(weaponXCamoUnlocked, GPVT_BITS, 597),
    GP_POOL(miscItemUnlocked, GPVT_BITS, 725),
};

// These ids are separate from the common ones: id 0 is playlistSelection here but invertedPitch in
// the common table. Each file must therefore be filled and applied with its own table. The
// position rule is the same, so a row can be retired but not removed.
const GamerProfileFileEntry kMpEntries[GAMER_PROFILE_MP_ENTRIES] = {
    GP_NUM(playlistSelection, GPVT_INT),
    GP_RETIRED,
    GP_NUM(extraFlags[0], GPVT_BOOL),
    GP_NUM(extraFlags[1], GPVT_BOOL),
    GP_NUM(extraFlags[2], GPVT_BOOL),
    GP_NUM(extraFlags[3], GPVT_BOOL),
    GP_NUM(extraFlags[4], GPVT_BOOL),
    GP_NUM(extraFlags[5], GPVT_BOOL),
    GP_NUM(extraFlags[6], GPVT_BOOL),
    GP_NUM(extraFlags[7], GPVT_BOOL),
    GP_NUM(extraFlags[8], GPVT_BOOL),
    GP_NUM(extraFlags[9], GPVT_BOOL),
    GP_NUM(extraFlags[10], GPVT_BOOL),
    GP_NUM(extraFlags[11], GPVT_BOOL),
    GP_NUM(extraFlags[12], GPVT_BOOL),
    GP_NUM(extraFlags[13], GPVT_BOOL),
    GP_NUM(extraFlags[14], GPVT_BOOL),
    GP_NUM(extraFlags[15], GPVT_BOOL),
    GP_RETIRED,
    GP_NUM(soundFlags[0], GPVT_BOOL),
    GP_NUM(soundFlags[1], GPVT_BOOL),
    GP_NUM(soundFlags[2], GPVT_BOOL),
    GP_NUM(soundFlags[3], GPVT_BOOL),
    GP_NUM(soundSetting, GPVT_INT),
    GP_NUM(ach_exoSurvivalVeteran, GPVT_INT),
    GP_NUM(ach_classWarfare_light, GPVT_INT),
    GP_NUM(ach_classWarfare_heavy, GPVT_INT),
    GP_NUM(ach_classWarfare_specialist, GPVT_INT),
    GP_RETIRED,
    GP_NUM(pushToTalk, GPVT_BOOL),
    GP_NUM(introMoviesViewed, GPVT_BYTE),
    GP_NUM(displayKillstreakCounter, GPVT_BOOL),
};

#undef GP_VAR
#undef GP_NUM
#undef GP_POOL
#undef GP_RETIRED

constexpr uint8_t kMagic[4] = {'S', 'E', 'M', 'V'};
// Four bytes of magic, four of version and four more that are written as 1 and skipped on reading.
constexpr int kHeaderSize = 12;

// The live records and, below them, the copies that changes are measured against. The accessors
// ignore their controller argument and use element 0, as does the code that touches the time
// stamps.
GamerProfile s_profiles[GAMER_PROFILE_CONTROLLERS];
GamerProfile s_saved[GAMER_PROFILE_CONTROLLERS];
// Clock reading in milliseconds up to which play time has already been added to a counter.
int32_t s_playTimeStamp[GAMER_PROFILE_CONTROLLERS];

// The files as read, one pair for the process.
uint8_t s_fileBuffers[2][GAMER_PROFILE_FILE_SIZE];
// Indexed by GamerProfileFile, like the buffers. A first buffer byte of zero marks a file that
// could not be read, which cannot be confused with a valid file because the magic starts with 'S'.
int s_fileLengths[2];

// Gives the stored width of numeric types. Strings and bit sets give 0, as their length comes from
// the table or the pool range. Callers separate the two groups with "type <= GPVT_FLOAT", so the
// numeric types must stay numbered below GPVT_STRING and GPVT_BITS.
int ValueSize(uint32_t type) {
  switch (type) {
    case GPVT_BYTE:
    case GPVT_BOOL: return 1;
    case GPVT_SHORT: return 2;
    case GPVT_INT:
    case GPVT_FLOAT: return 4;
    default: return 0;
  }
}

uint8_t* Field(GamerProfile* profile, uint32_t offset) { return reinterpret_cast<uint8_t*>(profile) + offset; }

const GamerProfileFileEntry* EntryTable(GamerProfileFile which, int* count) {
  *count = which == GAMER_PROFILE_FILE_COMMON ? GAMER_PROFILE_COMMON_ENTRIES : GAMER_PROFILE_MP_ENTRIES;
  return which == GAMER_PROFILE_FILE_COMMON ? kCommonEntries : kMpEntries;
}

GamerProfileFileData* FileData(GamerProfile* profile, GamerProfileFile which) {
  return which == GAMER_PROFILE_FILE_COMMON ? &profile->common : &profile->mp;
}

// Copies at most size - 1 characters and then terminates, so size must be at least 1. With size 5,
// "ABCDEF" becomes "ABCD". Bytes after the terminator keep their old contents.
void CopyText(char* dest, int size, const char* src) {
  int i = 0;
  for (; i < size - 1 && src[i]; i++) dest[i] = src[i];
  dest[i] = 0;
}

// Reads that run past the end yield zero and leave nothing to read.
struct ProfileReader {
  // The data is borrowed, so the buffer must outlive the reader.
  const uint8_t* data;
  int size;
  int cursor;
  int Left() const { return size - cursor; }
  bool Read(void* out, int count) {
    if (Left() < count) {
      memset(out, 0, static_cast<size_t>(count));
      // Moving to the end makes every later read of one or more bytes fail too, so parsing cannot
      // resume in the middle of a truncated value.
      cursor = size;
      return false;
    }
    memcpy(out, data + cursor, static_cast<size_t>(count));
    cursor += count;
    return true;
  }
};

// The two numbers are read as signed 16-bit values, so anything from 0x8000 up becomes negative
// and is refused. The sum must be strictly below the pool size, so a range that ends exactly at
// the end of the pool is refused too.
bool ParsePoolRange(ProfileReader* reader, int16_t* offset, int16_t* length) {
  if (!reader->Read(offset, 2) || !reader->Read(length, 2)) return false;
  return *offset >= 0 && *length >= 1 && *offset + *length < GAMER_PROFILE_POOL_SIZE;
}

// Reads what follows the id byte: a type, then either the plain value or a pool range with its
// bytes. False makes the whole file bad. An entry can fail after the slot and part of the pool
// have been written, so the caller has to discard the file data.
bool ParseEntry(ProfileReader* reader, GamerProfileSlot* slot, GamerProfileFileData* file) {
  uint8_t type = 0;
  reader->Read(&type, 1);
  // At least one byte must follow the type, so a file that ends right after a type byte is
  // refused, unlike one that ends after an id.
  if (reader->Left() < 1 || type == GPVT_NONE || type > GPVT_BITS) return false;
  memset(slot, 0, sizeof(*slot));
  slot->type = type;
  // The slot was zeroed first, so the unused bytes of a one- or two-byte value are zero.
  if (type <= GPVT_FLOAT) return reader->Read(&slot->value, ValueSize(type));
  int16_t offset;
  int16_t length;
  if (!ParsePoolRange(reader, &offset, &length)) return false;
  slot->range.offset = static_cast<uint16_t>(offset);
  slot->range.length = static_cast<uint16_t>(length);
  uint8_t* pool = file->pool + offset;
  if (type == GPVT_BITS) {
    memset(pool, 0, static_cast<size_t>(length));
    return reader->Read(pool, length);
  }
  if (reader->Left() < 1) return false;
  // The length is a limit that includes the terminator, not the number of bytes stored. Text of 3
  // characters with length 32 takes 4 bytes from the file, and the next entry starts right after
  // its zero.
  for (int i = 0; i < length; i++) {
    if (!reader->Read(&pool[i], 1)) return false;
    if (!pool[i]) return true;
  }
  return false;  // the text reached its maximum length unterminated
}

// The whole common and multiplayer parsed state goes when either file is bad.
void ClearFileData(GamerProfile* profile) {
  memset(&profile->common, 0, sizeof(profile->common));
  memset(&profile->mp, 0, sizeof(profile->mp));
}

// Ties mode numbers to counters of whole seconds: 1 is SP, 2 is SO and 3 is MP. Any other mode has
// no counter and gives null.
int32_t* PlayTimeCounter(GamerProfile* profile, int mode) {
  switch (mode) {
    case 1: return &profile->timePlayedSP;
    case 2: return &profile->timePlayedSO;
    case 3: return &profile->timePlayedMP;
    default: return nullptr;
  }
}

int CurrentGameMode() {
  const Dvar* mode = Dvar_FindByHash(GAMER_PROFILE_DVAR_GAME_MODE);
  // Without the dvar the mode is 3, so the time counts as MP.
  return mode ? Dvar_GetInt(mode) : 3;
}

// Returns hundredths of a second. The mode being played also gets the time since the last stamp,
// which is not in its counter yet: 90 stored seconds and 2500 ms since the stamp give 9000 + 250 =
// 9250. The mode must be 1, 2 or 3, since the counter pointer is used unchecked.
int TimePlayed(int controller, int mode) {
  GamerProfile* profile = GamerProfile_Get(controller);
  int time = *PlayTimeCounter(profile, mode) * 100;
  if (CurrentGameMode() == mode) time += (Sys_GetTimeMsRaw() - s_playTimeStamp[0]) / 10;
  return time;
}

// A missing dvar stores 0 and returns false, so a caller can either accept the 0 or keep its
// earlier value.
bool ReadDvarBool(uint32_t hash, uint8_t* out) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  *out = dvar && Dvar_GetBool(dvar);
  return dvar != nullptr;
}

// Copies into the record the settings that live in dvars, so that comparing and saving see their
// current values. A missing sound dvar gives 0, while a missing push-to-talk dvar leaves the field
// alone.
void CaptureMirroredDvars(GamerProfile* profile) {
  profile->playlistSelection = Dvar_GetIntByHash(GAMER_PROFILE_DVAR_PLAYLIST);
  for (int i = 0; i < 4; i++) ReadDvarBool(GAMER_PROFILE_DVAR_SOUND_FLAGS[i], &profile->soundFlags[i]);
  const Dvar* sound = Dvar_FindByHash(GAMER_PROFILE_DVAR_SOUND_SETTING);
  profile->soundSetting = sound ? Dvar_GetInt(sound) : 0;
  uint8_t pushToTalk;
  if (ReadDvarBool(GAMER_PROFILE_DVAR_PUSH_TO_TALK, &pushToTalk)) profile->pushToTalk = pushToTalk;
}

void WriteSettingsFile(const char* name, const uint8_t* buffer, int size) {
  FS_ReplaceWholeFileInDir(name, GAMER_PROFILE_FOLDER, buffer, size);
}

// Marks the buffer as empty first, so a missing file leaves nothing from an earlier read. A file
// that is empty, larger than the buffer or read short counts as absent; it is never parsed in
// part.
void ReadSettingsFile(const char* name, int which) {
  s_fileBuffers[which][0] = 0;
  s_fileLengths[which] = 0;
  int h = 0;
  const int length = FS_OpenForRead(name, &h);
  if (!h) return;
  if (length > 0 && length <= GAMER_PROFILE_FILE_SIZE && FS_Read(s_fileBuffers[which], length, h) == length) {
    s_fileLengths[which] = length;
  } else {
    // A short read may already have put bytes in the buffer, so the empty mark has to be set
    // again.
    s_fileBuffers[which][0] = 0;
  }
  FS_FCloseFile(h);
}

}  // namespace

// The record

GamerProfile* GamerProfile_Get(int) { return &s_profiles[0]; }
const GamerProfile* GamerProfile_GetSaved(int) { return &s_saved[0]; }

// Clears the whole record, including the loaded flag, the play time counters and both files'
// parsed slots, and then sets the fields whose default is not zero. A new field with a nonzero
// default needs a line here.
void GamerProfile_ResetToDefaults(GamerProfile* profile) {
  memset(profile, 0, sizeof(*profile));
  profile->viewSensitivityPitch = 1.0f;
  profile->viewSensitivityYaw = 1.0f;
  profile->snd_volume = 1.0f;
  profile->extraFloats[0] = 1.0f;
  profile->extraFloats[1] = 1.0f;
  profile->safeareaHorizontal = 1.0f;
  profile->safeareaVertical = 1.0f;
  profile->showBlood = 1;
  profile->showCrosshair = 1;
  profile->autoAim = 1;
  profile->leanEnabled = 1;
  profile->rumble = 1;
  I_strncpy(profile->gpadButtonsConfig, "buttons_default", sizeof(profile->gpadButtonsConfig));
  I_strncpy(profile->gpadSticksConfig, "thumbstick_default", sizeof(profile->gpadSticksConfig));
  profile->autoWeaponSwitch = 1;
  profile->autoMantle = 1;
  profile->aimAssistLockon = 1;
  profile->aimAssistSlowdown = 1;
  profile->doubleTapDodgeEnabled = 1;
  profile->displayMedalSplashes = 1;
  profile->displayWeaponEmblems = 1;
  profile->displayKillstreakCounter = 1;
}

void GamerProfile_Init() {
  GamerProfile_ResetToDefaults(&s_profiles[0]);
  // The stamp must be set before the update below, which adds the time since the stamp to a
  // counter; otherwise the first update would count from clock zero.
  s_playTimeStamp[0] = Sys_GetTimeMsRaw();
  GamerProfile_UpdateFromDvars(0, false);
  // Taken last, so the dvar values just captured do not count as a change. The loaded flag is
  // still 0 here, so nothing is written to disk until GamerProfile_Load has run.
  s_saved[0] = s_profiles[0];
}

void GamerProfile_Load(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  // Set whether or not the files exist, so a player without files gets them on the first save that
  // finds a change. Defaults are not restored here: a field with no entry in the files keeps its
  // present value.
  profile->loaded = 1;
  GamerProfile_ReadFiles(controller);
  // Runs after the files are applied, so mirrored fields end up with their dvar values rather than
  // the ones just read. The snapshot that follows includes them.
  GamerProfile_UpdateFromDvars(controller, false);
  s_saved[0] = *profile;
  // One controller: the loaded one is the active one, whose settings the reads applied.
}

// Variables

int GamerProfile_FindVariableIndex(const char* name) {
  // The search ignores case and returns -1 for a null or unknown name.
  if (!name) return -1;
  for (int i = 0; i < GAMER_PROFILE_VARIABLE_COUNT; i++) {
    if (!I_stricmp(kVariables[i].name, name)) return i;
  }
  return -1;
}

int GamerProfile_GetVariableType(int variable) {
  if (variable < 0 || variable >= GAMER_PROFILE_VARIABLE_COUNT) return GPVT_NONE;
  return static_cast<int>(kVariables[variable].type);
}

// Fills the member of the result that fits the variable's type. An unknown name gives a zeroed
// value. Text for strings and whole bit sets points into the live record, so it changes with the
// record and must not be freed.
GamerProfileValue GamerProfile_GetValue(int controller, const char* name, int bitIndex) {
  GamerProfileValue value{};
  const int index = GamerProfile_FindVariableIndex(name);
  if (index < 0) return value;
  const GamerProfileVariable& v = kVariables[index];
  uint8_t* field = Field(GamerProfile_Get(controller), v.offset);
  value.type = static_cast<int>(v.type);
  switch (v.type) {
    case GPVT_BYTE:
    case GPVT_BOOL: value.intValue = *field; break;
    case GPVT_SHORT: {
      int16_t s;
      memcpy(&s, field, 2);
      value.intValue = s;
      break;
    }
    case GPVT_INT: memcpy(&value.intValue, field, 4); break;
    case GPVT_FLOAT: memcpy(&value.floatValue, field, 4); break;
    case GPVT_STRING: value.text = reinterpret_cast<const char*>(field); break;
    case GPVT_BITS:
      // A negative index asks for the whole set as raw bytes, which need not end in a zero.
      // Otherwise the answer is the text "1" or "0", and an index past the end reads as "0".
      if (bitIndex < 0) {
        value.text = reinterpret_cast<const char*>(field);
      } else if (static_cast<uint32_t>(bitIndex) >= v.size * 8) {
        value.text = "0";
      } else {
        // The low three bits of the index choose the bit and the rest choose the byte: index 10 is
        // bit 2 of byte 1.
        value.text = (field[bitIndex >> 3] >> (bitIndex & 7) & 1) ? "1" : "0";
      }
      break;
    default: break;
  }
  return value;
}

// Writes only to the record; the change reaches disk with a later save. Invalid variable numbers,
// null values and null text are ignored, numbers are cut to the field's width, and strings to its
// size less the terminator.
void GamerProfile_SetValue(int controller, int variable, int bitIndex, const GamerProfileValue* value) {
  if (variable < 0 || variable >= GAMER_PROFILE_VARIABLE_COUNT || !value) return;
  const GamerProfileVariable& v = kVariables[variable];
  uint8_t* field = Field(GamerProfile_Get(controller), v.offset);
  switch (v.type) {
    case GPVT_BYTE:
    case GPVT_BOOL: *field = static_cast<uint8_t>(value->intValue); break;
    case GPVT_SHORT: {
      const int16_t s = static_cast<int16_t>(value->intValue);
      memcpy(field, &s, 2);
      break;
    }
    case GPVT_INT: memcpy(field, &value->intValue, 4); break;
    case GPVT_FLOAT: memcpy(field, &value->floatValue, 4); break;
    case GPVT_STRING:
      if (value->text) CopyText(reinterpret_cast<char*>(field), static_cast<int>(v.size), value->text);
      break;
    case GPVT_BITS:
      if (!value->text) break;
      if (bitIndex < 0) {
        // Copies the field's full size whatever the text contains, so the caller must supply at
        // least that many bytes, not just a terminated string.
        memcpy(field, value->text, v.size);
      } else if (static_cast<uint32_t>(bitIndex) < v.size * 8) {
        const uint8_t mask = static_cast<uint8_t>(1u << (bitIndex & 7));
        // Only the exact text "1" sets the bit; any other text clears it.
        if (!strcmp(value->text, "1")) {
          field[bitIndex >> 3] |= mask;
        } else {
          field[bitIndex >> 3] &= static_cast<uint8_t>(~mask);
        }
      }
      break;
    default: break;
  }
}

namespace {

// Finds the byte that holds a bit, or null when the name is unknown, the variable is not a bit set
// or the index is out of range. Testing such a bit therefore gives false, and setting or clearing
// it does nothing.
uint8_t* BitField(int controller, int bitIndex, const char* name) {
  const int index = GamerProfile_FindVariableIndex(name);
  if (index < 0 || kVariables[index].type != GPVT_BITS || bitIndex < 0) return nullptr;
  if (static_cast<uint32_t>(bitIndex) >= kVariables[index].size * 8) return nullptr;
  return Field(GamerProfile_Get(controller), kVariables[index].offset) + (bitIndex >> 3);
}

}  // namespace

bool GamerProfile_TestBit(int controller, int bitIndex, const char* name) {
  const uint8_t* byte = BitField(controller, bitIndex, name);
  return byte && (*byte >> (bitIndex & 7) & 1);
}

void GamerProfile_SetBit(int controller, int bitIndex, const char* name) {
  if (uint8_t* byte = BitField(controller, bitIndex, name)) *byte |= static_cast<uint8_t>(1u << (bitIndex & 7));
}

void GamerProfile_ClearBit(int controller, int bitIndex, const char* name) {
  if (uint8_t* byte = BitField(controller, bitIndex, name)) *byte &= static_cast<uint8_t>(~(1u << (bitIndex & 7)));
}

// Saving

void GamerProfile_AccumulatePlayTime(int controller) {
  const int32_t now = Sys_GetTimeMsRaw();
  const int32_t elapsed = now - s_playTimeStamp[0];
  if (int32_t* counter = PlayTimeCounter(GamerProfile_Get(controller), CurrentGameMode())) {
    *counter += elapsed / 1000;
  }
  // The stamp moves even when the mode has no counter, so time spent in such a mode is not
  // credited to the next one.
  s_playTimeStamp[0] = now;
}

int GamerProfile_GetTimePlayedSP(int controller) { return TimePlayed(controller, 1); }
int GamerProfile_GetTimePlayedMP(int controller) { return TimePlayed(controller, 3); }
int GamerProfile_GetTimePlayedSO(int controller) { return TimePlayed(controller, 2); }

// Compares the record with the snapshot byte by byte, after hiding small differences in play time.
// Without that, the running clock alone would make nearly every check report a change. A record
// that was never loaded reports none.
bool GamerProfile_HasChanged(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  if (!profile->loaded) return false;
  GamerProfile* saved = &s_saved[0];
  int32_t* current[3] = {&profile->timePlayedSP, &profile->timePlayedMP, &profile->timePlayedSO};
  int32_t* kept[3] = {&saved->timePlayedSP, &saved->timePlayedMP, &saved->timePlayedSO};
  int32_t before[3];
  for (int i = 0; i < 3; i++) {
    before[i] = *kept[i];
    // Subtracted in 64 bits so that two distant counters cannot overflow.
    const int64_t delta = static_cast<int64_t>(*current[i]) - *kept[i];
    if (delta > -GAMER_PROFILE_PLAY_TIME_SLACK && delta < GAMER_PROFILE_PLAY_TIME_SLACK) *kept[i] = *current[i];
  }
  // The comparison also covers both files' slots and pools, since they are part of the record. On
  // a difference the adjusted counters stay in the snapshot; GamerProfile_UpdateFromDvars then
  // saves, which replaces it entirely.
  if (memcmp(profile, saved, sizeof(*profile)) != 0) return true;
  // Restores the old counts so that small steps add up. If the snapshot followed each one, slow
  // play time would never reach the slack and would not cause a save.
  for (int i = 0; i < 3; i++) *kept[i] = before[i];
  return false;
}

void GamerProfile_Save(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  if (profile->loaded) GamerProfile_WriteFile(controller);
  // Must follow the write, which refills the slots and pools inside the record. A snapshot taken
  // earlier would differ from the record at the next check.
  s_saved[0] = *profile;
}

// Play time and dvars are brought into the record before the comparison, so a save sees both. With
// save false the record is refreshed and the disk left alone.
void GamerProfile_UpdateFromDvars(int controller, bool save) {
  GamerProfile_ExecButtonConfig(controller);
  GamerProfile_AccumulatePlayTime(controller);
  CaptureMirroredDvars(GamerProfile_Get(controller));
  if (save && GamerProfile_HasChanged(controller)) GamerProfile_Save(controller);
}

void GamerProfile_SaveSettings(int controller) { GamerProfile_UpdateFromDvars(controller, true); }

// The files

void GamerProfile_FillSlots(GamerProfile* profile, GamerProfileFile which) {
  int count;
  const GamerProfileFileEntry* table = EntryTable(which, &count);
  GamerProfileFileData* file = FileData(profile, which);
  for (int id = 0; id < count; id++) {
    const GamerProfileFileEntry& row = table[id];
    // The slot stays as it was parsed, so a retired entry found in the file is written out again
    // by the next save.
    if (row.type == GPVT_NONE) continue;
    GamerProfileSlot* slot = &file->slots[id];
    memset(slot, 0, sizeof(*slot));
    slot->type = static_cast<uint8_t>(row.type);
    const uint8_t* field = Field(profile, row.offset);
    if (row.type <= GPVT_FLOAT) {
      memcpy(&slot->value, field, static_cast<size_t>(ValueSize(row.type)));
      continue;
    }
    if (row.type == GPVT_STRING) {
      CopyText(reinterpret_cast<char*>(file->pool + row.poolOffset), row.size, reinterpret_cast<const char*>(field));
    } else {
      memcpy(file->pool + row.poolOffset, field, row.size);
    }
    slot->range.offset = row.poolOffset;
    // The stored length is the field's full size, even for short text.
    slot->range.length = row.size;
  }
}

// Writes the header and then each used slot in id order, and returns the bytes used. A bool takes
// 3 bytes: id, type and value. The string "buttons_default" takes 22: id and type, 4 for the
// range, 15 characters and a zero.
int GamerProfile_SerializeSlots(const GamerProfileFileData* file, uint8_t* buffer, int capacity) {
  memset(buffer, 0, static_cast<size_t>(capacity));
  if (capacity < kHeaderSize) return 0;
  memcpy(buffer, kMagic, 4);
  const uint32_t header[2] = {GAMER_PROFILE_VERSION, 1};
  memcpy(buffer + 4, header, sizeof(header));
  int size = kHeaderSize;
  // Covers every slot, not just those with a table row, so parsed entries with ids beyond the
  // table are kept as well.
  for (int id = 0; id < GAMER_PROFILE_SLOTS; id++) {
    const GamerProfileSlot& slot = file->slots[id];
    if (slot.type == GPVT_NONE) continue;
    uint8_t entry[4 + 2 + 2 + GAMER_PROFILE_POOL_SIZE];
    int n = 0;
    entry[n++] = static_cast<uint8_t>(id);
    entry[n++] = slot.type;
    if (slot.type <= GPVT_FLOAT) {
      memcpy(entry + n, &slot.value, static_cast<size_t>(ValueSize(slot.type)));
      n += ValueSize(slot.type);
    } else {
      const int offset = slot.range.offset;
      const int length = slot.range.length;
      const bool inPool = offset >= 0 && length >= 1 && offset + length < GAMER_PROFILE_POOL_SIZE;
      memcpy(entry + n, &slot.range.offset, 2);
      memcpy(entry + n + 2, &slot.range.length, 2);
      n += 4;
      if (slot.type == GPVT_STRING) {
        // Stops one short of the length, so text and terminator together never exceed the limit
        // that ParseEntry enforces.
        const int text = inPool ? static_cast<int>(strnlen(reinterpret_cast<const char*>(file->pool + offset),
                                                           static_cast<size_t>(length - 1)))
                                : 0;
        if (text) memcpy(entry + n, file->pool + offset, static_cast<size_t>(text));
        n += text;
        entry[n++] = 0;
      } else {
        if (inPool) {
          memcpy(entry + n, file->pool + offset, static_cast<size_t>(length));
        } else {
          memset(entry + n, 0, static_cast<size_t>(length));
        }
        n += length;
      }
    }
    // Each entry is built aside and copied only if it fits whole, so the file still ends on an
    // entry boundary and can be parsed. Later entries are dropped too, even ones small enough to
    // fit.
    if (size + n > capacity) {
      char text[128];
      snprintf(text, sizeof(text), "The gamer profile's settings do not fit in %d bytes: entries from id %d on are not saved\n",
               capacity, id);
      Sys_ConsolePrint(text);
      break;
    }
    memcpy(buffer + size, entry, static_cast<size_t>(n));
    size += n;
  }
  return size;
}

void GamerProfile_WriteFile(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  // Both images are complete before either file is replaced. The static buffers are shared by all
  // calls, so two must not run at once.
  static uint8_t mpBuffer[GAMER_PROFILE_FILE_SIZE];
  static uint8_t commonBuffer[GAMER_PROFILE_FILE_SIZE];
  GamerProfile_FillSlots(profile, GAMER_PROFILE_FILE_MP);
  const int mpSize = GamerProfile_SerializeSlots(&profile->mp, mpBuffer, sizeof(mpBuffer));
  GamerProfile_FillSlots(profile, GAMER_PROFILE_FILE_COMMON);
  const int commonSize = GamerProfile_SerializeSlots(&profile->common, commonBuffer, sizeof(commonBuffer));
  WriteSettingsFile(GAMER_PROFILE_COMMON_FILE, commonBuffer, commonSize);
  WriteSettingsFile(GAMER_PROFILE_MP_FILE, mpBuffer, mpSize);
}

// Fills slots and pool but does not touch the record's fields. Slots that the data does not
// mention keep their contents, and if an id occurs twice the later entry wins. After a false
// result the file data may be half filled.
bool GamerProfile_ParseSettingsBuffer(const uint8_t* data, int size, GamerProfileFileData* file) {
  ProfileReader reader{data, size, 0};
  uint8_t magic[4];
  uint32_t version = 0;
  reader.Read(magic, 4);
  if (memcmp(magic, kMagic, 4) != 0) return false;
  if (!reader.Read(&version, 4) || version != GAMER_PROFILE_VERSION) return false;
  // A file that ends within the last header word counts as valid and has no entries.
  if (reader.Left() < 4) return true;
  reader.cursor += 4;
  while (reader.Left() > 0) {
    uint8_t id = 0;
    reader.Read(&id, 1);
    if (reader.Left() == 0) return true;  // a lone id byte at the end
    if (id >= GAMER_PROFILE_SLOTS) return false;
    if (!ParseEntry(&reader, &file->slots[id], file)) return false;
  }
  return true;
}

// Copies parsed values into the record. Fields without a matching slot keep their values, which is
// how defaults survive a file that lacks an entry.
void GamerProfile_ApplySlots(GamerProfile* profile, GamerProfileFile which) {
  int count;
  const GamerProfileFileEntry* table = EntryTable(which, &count);
  const GamerProfileFileData* file = FileData(profile, which);
  for (int id = 0; id < count; id++) {
    const GamerProfileFileEntry& row = table[id];
    const GamerProfileSlot& slot = file->slots[id];
    // A stored type that differs from the table's is skipped, because its bytes would be misread.
    // Changing a row's type therefore makes existing files lose that one setting, not the whole
    // file.
    if (row.type == GPVT_NONE || slot.type != row.type) continue;
    uint8_t* field = Field(profile, row.offset);
    if (row.type <= GPVT_FLOAT) {
      memcpy(field, &slot.value, static_cast<size_t>(ValueSize(row.type)));
      continue;
    }
    // The range was checked when parsed; the field's size from it must lie in the pool too.
    if (slot.range.offset + row.size > GAMER_PROFILE_POOL_SIZE) continue;
    const uint8_t* pool = file->pool + slot.range.offset;
    if (row.type == GPVT_STRING) {
      char text[GAMER_PROFILE_POOL_SIZE + 1];
      // The stored text is measured no further than the end of the pool, and the buffer has one
      // extra byte for the terminator. CopyText then cuts it to the field.
      const size_t n = strnlen(reinterpret_cast<const char*>(pool), GAMER_PROFILE_POOL_SIZE - slot.range.offset);
      memcpy(text, pool, n);
      text[n] = 0;
      CopyText(reinterpret_cast<char*>(field), row.size, text);
    } else {
      memcpy(field, pool, row.size);
    }
  }
}

void GamerProfile_ReadFiles(int controller) {
  // Must be paired with the end call at the bottom, so the code between them has no early return.
  R_BeginBackgroundScreenUpdate();
  ReadSettingsFile(GAMER_PROFILE_COMMON_FILE, GAMER_PROFILE_FILE_COMMON);
  ReadSettingsFile(GAMER_PROFILE_MP_FILE, GAMER_PROFILE_FILE_MP);
  GamerProfile* profile = GamerProfile_Get(controller);
  const GamerProfileFile order[2] = {GAMER_PROFILE_FILE_COMMON, GAMER_PROFILE_FILE_MP};
  for (GamerProfileFile which : order) {
    if (!s_fileBuffers[which][0]) continue;
    // The play time counters come from the common file, so counting restarts here instead of
    // adding time from before the load to the stored totals.
    if (which == GAMER_PROFILE_FILE_COMMON) s_playTimeStamp[0] = Sys_GetTimeMsRaw();
    if (GamerProfile_ParseSettingsBuffer(s_fileBuffers[which], s_fileLengths[which], FileData(profile, which))) {
      GamerProfile_ApplySlots(profile, which);
      GamerProfile_ApplyViewportSettings(controller);
    } else {
      // Only parsed slots and pools are cleared. If the common file was good and the multiplayer
      // one is bad, the settings already applied from the first remain in the record.
      ClearFileData(profile);
    }
  }
  R_EndBackgroundScreenUpdate();
}

void GamerProfile_GetSafeArea(float* horizontal, float* vertical) {
  const GamerProfile* profile = GamerProfile_Get(0);
  *horizontal = profile->safeareaHorizontal;
  *vertical = profile->safeareaVertical;
}

// No alias tables in this build.
const char* GamerProfile_GetDvarValueByAlias(const char*) { return nullptr; }
const char* CL_FindProfileMappedVariable(const char* name) { return GamerProfile_GetDvarValueByAlias(name); }
