#pragma once
// The gamer profile: one settings record per controller, read directly by the key, gamepad and
// HUD code and by name through the profile variables, stored in "players2" as the common file
// "settings_c.zip.q7" and the multiplayer file "settings_m.zip.q7".

#include <cstddef>
#include <cstdint>

constexpr int GAMER_PROFILE_CONTROLLERS = 1;
constexpr int GAMER_PROFILE_SLOTS = 72;
constexpr int GAMER_PROFILE_POOL_SIZE = 1000;
constexpr int GAMER_PROFILE_FILE_SIZE = 1500;
constexpr uint32_t GAMER_PROFILE_VERSION = 24;
constexpr int GAMER_PROFILE_VARIABLE_COUNT = 67;
constexpr int GAMER_PROFILE_COMMON_ENTRIES = 71;
constexpr int GAMER_PROFILE_MP_ENTRIES = 32;
// Play-time counters that moved less than this many seconds do not count as a change.
constexpr int32_t GAMER_PROFILE_PLAY_TIME_SLACK = 300;
constexpr const char* GAMER_PROFILE_FOLDER = "players2";
constexpr const char* GAMER_PROFILE_COMMON_FILE = "settings_c.zip.q7";
constexpr const char* GAMER_PROFILE_MP_FILE = "settings_m.zip.q7";

// Settings mirrored from and into configuration variables.
constexpr uint32_t GAMER_PROFILE_DVAR_PLAYLIST = 0xE2CFFDDD;
constexpr uint32_t GAMER_PROFILE_DVAR_SOUND_FLAGS[4] = {0xA2844DCC, 0xCC62631C, 0xA900D592, 0x762B14CB};
constexpr uint32_t GAMER_PROFILE_DVAR_SOUND_SETTING = 0x3E0E201C;
constexpr uint32_t GAMER_PROFILE_DVAR_PUSH_TO_TALK = 0x17E45E5C;
constexpr uint32_t GAMER_PROFILE_DVAR_GAME_MODE = 0xD2AC219E;
constexpr uint32_t GAMER_PROFILE_DVAR_SHOW_BLOOD = 0xD281B0D2;
constexpr uint32_t GAMER_PROFILE_DVAR_BLACK_LEVEL = 0x45CB3517;
constexpr uint32_t GAMER_PROFILE_DVAR_VOLUME = 0x24767A95;
constexpr uint32_t GAMER_PROFILE_DVAR_SAFE_AREA_X = 0xFA9E8BEF;
constexpr uint32_t GAMER_PROFILE_DVAR_SAFE_AREA_Y = 0x1B7105EB;

enum GamerProfileVarType : uint32_t {
  GPVT_NONE = 0,
  GPVT_BYTE = 1,
  GPVT_BOOL = 2,
  GPVT_SHORT = 3,
  GPVT_INT = 4,
  GPVT_FLOAT = 5,
  GPVT_STRING = 6,
  GPVT_BITS = 7,
};

// One parsed file entry: the number, or the pool range of a text or a bit array.
struct GamerProfileSlot {
  uint8_t type;
  uint8_t pad[3];
  union {
    uint32_t value;
    struct {
      uint16_t offset;
      uint16_t length;
    } range;
  };
};
static_assert(sizeof(GamerProfileSlot) == 8);

struct GamerProfileFileData {
  GamerProfileSlot slots[GAMER_PROFILE_SLOTS];
  uint8_t pool[GAMER_PROFILE_POOL_SIZE];
};

struct GamerProfile {
  uint8_t loaded;
  float viewSensitivityPitch;
  float viewSensitivityYaw;
  float snd_volume;
  float blacklevel;
  float extraFloats[2];
  float safeareaHorizontal;
  float safeareaVertical;
  int32_t timePlayedSP;
  int32_t timePlayedMP;
  int32_t timePlayedSO;
  int32_t percentcompletesp;
  int32_t percentcompletemp;
  int32_t percentcompleteso;
  int32_t extraInt;
  uint8_t hasEverPlayed_MainMenu;
  uint8_t hasEverPlayed_SP;
  uint8_t hasEverPlayed_SO;
  uint8_t hasEverPlayed_MP;
  uint8_t showBlood;
  uint8_t showCrosshair;
  uint8_t showDamageFeedback;
  uint8_t hasUnlockedAll_SP;
  uint8_t resumeIsGameCompleted;
  uint8_t hasBeenNotifiedCampaignCompleted;
  uint8_t invertedPitch;
  uint8_t autoAim;
  uint8_t renderColorBlind;
  uint8_t canSkipOffensiveMissions;
  uint8_t leanEnabled;
  uint8_t rumble;
  char gpadButtonsConfig[32];
  char gpadSticksConfig[32];
  int32_t viewedPatchNotesVersion;
  int32_t viewedGameInfosVersion;
  int16_t cardIcon;
  int16_t cardTitle;
  int32_t experience_MP;
  int32_t prestige_MP;
  uint8_t iconUnlocked[128];
  uint8_t titleUnlocked[128];
  uint8_t iconNew[128];
  uint8_t titleNew[128];
  uint8_t unlock[1];
  uint8_t unlockNew[1];
  char clanPrefix[5];
  uint8_t useCobaltClanTag;
  char cobaltClanTagText[5];
  int32_t cobaltClanLevel;
  uint8_t gpadEnabled;
  int32_t firstTimePlayedSPTime;
  uint8_t speechReduced;
  uint8_t autoWeaponSwitch;
  uint8_t autoMantle;
  uint8_t aimAssistLockon;
  uint8_t aimAssistSlowdown;
  uint8_t exoShieldHoldEnabled;
  uint8_t sp_mpGearUnlocks[4];
  uint8_t doubleTapDodgeEnabled;
  uint8_t mp_StartCRPLobby;
  uint8_t privatePartyOpen;
  uint8_t acceptedEULA;
  uint8_t displayMedalSplashes;
  uint8_t displayWeaponEmblems;
  uint8_t weaponXCamoUnlocked[128];
  uint8_t miscItemUnlocked[32];
  GamerProfileFileData common;
  int32_t playlistSelection;
  uint8_t extraFlags[16];
  uint8_t soundFlags[4];
  int32_t soundSetting;
  int32_t ach_exoSurvivalVeteran;
  int32_t ach_classWarfare_light;
  int32_t ach_classWarfare_heavy;
  int32_t ach_classWarfare_specialist;
  uint8_t introMoviesViewed;
  uint8_t pushToTalk;
  uint8_t displayKillstreakCounter;
  GamerProfileFileData mp;
};

// A profile variable's typed value: the byte, bool, short and int in intValue, the float in
// floatValue, a string's text or a bit's "1"/"0" in text (a whole bit array: its bytes).
struct GamerProfileValue {
  int type;
  int intValue;
  float floatValue;
  const char* text;
};

// Which file a buffer is parsed for.
enum GamerProfileFile { GAMER_PROFILE_FILE_COMMON = 0, GAMER_PROFILE_FILE_MP = 1 };

void GamerProfile_Init();
void GamerProfile_ResetToDefaults(GamerProfile* profile);
void GamerProfile_Load(int controller);
// The record of a controller; any index other than 0 is controller 0's.
GamerProfile* GamerProfile_Get(int controller);
// The state last written to disk.
const GamerProfile* GamerProfile_GetSaved(int controller);
int GamerProfile_FindVariableIndex(const char* name);
int GamerProfile_GetVariableType(int variable);
GamerProfileValue GamerProfile_GetValue(int controller, const char* name, int bitIndex);
void GamerProfile_SetValue(int controller, int variable, int bitIndex, const GamerProfileValue* value);
bool GamerProfile_TestBit(int controller, int bitIndex, const char* name);
void GamerProfile_SetBit(int controller, int bitIndex, const char* name);
void GamerProfile_ClearBit(int controller, int bitIndex, const char* name);
void GamerProfile_UpdateFromDvars(int controller, bool save);
void GamerProfile_SaveSettings(int controller);
// Saves when loaded, then takes the record as the saved state.
void GamerProfile_Save(int controller);
bool GamerProfile_HasChanged(int controller);
void GamerProfile_WriteFile(int controller);
void GamerProfile_ReadFiles(int controller);
void GamerProfile_AccumulatePlayTime(int controller);
int GamerProfile_GetTimePlayedSP(int controller);
int GamerProfile_GetTimePlayedMP(int controller);
int GamerProfile_GetTimePlayedSO(int controller);
void GamerProfile_GetSafeArea(float* horizontal, float* vertical);
const char* GamerProfile_GetDvarValueByAlias(const char* name);

// The file format: a settings buffer of at most 1500 bytes into one file's slots and pool, and
// one file's slots serialised back (the size written; a buffer's end stops the entries and is
// said on the console).
bool GamerProfile_ParseSettingsBuffer(const uint8_t* data, int size, GamerProfileFileData* file);
void GamerProfile_ApplySlots(GamerProfile* profile, GamerProfileFile which);
void GamerProfile_FillSlots(GamerProfile* profile, GamerProfileFile which);
int GamerProfile_SerializeSlots(const GamerProfileFileData* file, uint8_t* buffer, int capacity);

// Commands, configuration variables and the settings the rest of the client reads.
void GamerProfile_RegisterDvars();
void GamerProfile_RegisterCommands();
void GamerProfile_ExecButtonConfig(int controller);
void GamerProfile_ApplyViewportSettings(int controller);
void GamerProfile_SyncDvarsFrame();
bool GamerProfile_IsLoaded(int controller);
bool GamerProfile_IsPitchInverted(int controller);
bool GamerProfile_IsRenderColorBlind(int controller);
bool GamerProfile_IsGamepadEnabled(int controller);
bool GamerProfile_IsRumbleEnabled(int controller);
bool GamerProfile_IsPrivatePartyOpen(int controller);
bool GamerProfile_HasAcceptedEULA(int controller);
bool GamerProfile_GetAimAssistLockon(int controller);
bool GamerProfile_GetAimAssistSlowdown(int controller);
int GamerProfile_GetAutoMantle(int controller);
bool GamerProfile_GetAutoWeaponSwitch(int controller);
bool GamerProfile_GetDoubleTapDodge(int controller);
bool GamerProfile_WantsDisplayKillstreakCounter(int controller);
bool GamerProfile_WantsDisplayMedalSplashes(int controller);
bool GamerProfile_ShouldDisplayWeaponEmblems(int controller);
int GamerProfile_GetPlaylistSelection(int controller);
bool GamerProfile_GetIntroMovieViewed(int controller, int movie);
bool GamerProfile_NeedToDeleteSaveData(int controller);
void GamerProfile_DeleteProfile(int controller);
void GamerProfile_ToggleAutoAim(int controller, bool takeArgument);
void GamerProfile_ToggleLean(int controller, bool takeArgument);
void GamerProfile_TogglePrivatePartyOpen(int controller, bool takeArgument);
void GamerProfile_ToggleRumble(int controller, bool takeArgument);
void GamerProfile_ToggleAimAssistLockon(int controller, bool takeArgument);
void GamerProfile_ToggleAimAssistSlowdown(int controller, bool takeArgument);
void GamerProfile_ToggleAutoWeaponSwitch(int controller, bool takeArgument);
void GamerProfile_ToggleAutoMantle(int controller);
void GamerProfile_ToggleRenderColorBlind(int controller);
void GamerProfile_ToggleDisplayKillstreakCounter(int controller);
void GamerProfile_ToggleDisplayMedalSplashes(int controller);
void GamerProfile_ToggleDisplayWeaponEmblems(int controller);
void GamerProfile_SetInvertedPitch(int controller, bool value);
void GamerProfile_SetGamepadEnabled(int controller, bool value);
void GamerProfile_SetPlaylistSelection(int controller, int value);
void GamerProfile_AcceptEULA(int controller);
// The five menu copies of profile fields into their configuration variables, and back.
void GamerProfile_MenuDvarsSetup(int controller);
void GamerProfile_MenuDvarsFinish(int controller);
void GamerProfile_SetIntroMovieViewed(int controller, int movie);
void GamerProfile_SetPercentCompleteMP(int controller, int value);
// Kept for the input code: the profile's "invertedPitch".
bool GamerProfile_GetInvertedPitch(int controller);

// Unlock marks, rank and clan tag.
void GamerProfile_SyncWithPlayerData(int controller, int statsSource);
void GamerProfile_UpdateUnlockBits(int controller);
// The same with the player-data sections given.
struct DDLContext;
void GamerProfile_UpdateUnlockBitsWith(int controller, const DDLContext* common, const DDLContext* ranked);
void GamerProfile_UpdateProfileUnlocks(int controller);
void GamerProfile_UpdatePrivateMatchUnlocks(int controller);
void GamerProfile_CopyRank(int controller);
void GamerProfile_PushUnlockBits(int controller);
void GamerProfile_PushPrivateMatchBits(int controller);
bool GamerProfile_IsIconNew(int controller, int index);
bool GamerProfile_IsIconUnlocked(int controller, int index);
bool GamerProfile_IsTitleNew(int controller, int index);
bool GamerProfile_IsTitleUnlocked(int controller, int index);
bool GamerProfile_IsUnlockSet(int controller, int index);
const char* GamerProfile_GetCobaltClanTagText(int controller);
int GamerProfile_GetCobaltClanLevel(int controller);
int GamerProfile_UseCobaltClanTag(int controller);
void GamerProfile_SetUseCobaltClanTag(int controller, bool on);
void GamerProfile_UpdateCobaltClan(int controller);
void GamerProfile_ClearCobaltClan(int controller);
void GamerProfile_SetClanPrefix(int controller, const char* text);
void GamerProfile_SanitizeClanTag(char* text);
bool GamerProfile_CheckClanTag(char* tag, const char* player);
bool GamerProfile_IsClanTagAllowed(const char* tag, const char* player);

// The configuration variable that a profile name maps to; none is mapped in this build.
const char* CL_FindProfileMappedVariable(const char* name);
