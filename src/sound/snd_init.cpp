// Start-up of the sound system's game side: its settings and the mixer's routing files.

#include "sound/snd_init.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/env/snd_filters.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_alias.h"
#include "sound/env/snd_ambience.h"
#include "sound/env/snd_context.h"
#include "sound/snd_buses.h"
#include "sound/snd_helpers.h"
#include "sound/snd_mix_master.h"
#include "sound/snd_mixes.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_slots.h"
#include "sound/snd_system.h"
#include "sound/snd_update.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"

namespace {

enum SndSettingType { SND_BOOL, SND_INT, SND_FLOAT, SND_ENUM, SND_STRING };

// One row of the settings table. All types share the float fields: a bool is true for a value
// other than 0, an int is cast. The bounds count for SND_INT and SND_FLOAT rows only; the enum and
// string rows take their defaults from the registering code.
struct SndSetting {
  uint32_t hash;
  SndSettingType type;
  float value;
  float min;
  float max;
  uint32_t flags;
};

constexpr uint32_t kArchived = DVAR_ARCHIVE;
constexpr uint32_t kProtected = DVAR_PROTECTED;
constexpr uint32_t kFlag64 = 64;
// INT_MAX has no exact float: the cast rounds up to 2147483648, one past the largest int. The
// constant therefore serves as a marker for "no upper bound" and must not be cast back to int.
constexpr float kIntMax = static_cast<float>(INT_MAX);
constexpr uint32_t kDebugDisplayHash = 0xA8F2EF42;
constexpr uint32_t kAliasPrefixHash = 0x980C4B0A;

// In registration order; the enum and the string are registered apart at their places.
const SndSetting kSettings[] = {
    {0x3147A070, SND_BOOL, 0, 0, 0, kArchived},  // snd_secondaryMissingIsError
    {SND_DVAR_VOLUME, SND_FLOAT, 1.0f, 0, 1, kArchived},  // snd_volume
    {0x7E8B08DE, SND_FLOAT, 0.8f, 0, 1, kProtected},  // snd_effectsVolume
    {0xA9D6D010, SND_INT, 500, 1, 2000, kProtected},  // snd_setting3
    {0xB998255A, SND_INT, 100, 1, 1000, kProtected},  // snd_loopFadeInMs
    {0x9336F93B, SND_INT, 100, 0, 5000, kProtected},  // snd_duckFadeMs
    {0x72EECBE2, SND_BOOL, 1, 0, 0, kProtected},  // snd_setting7
    {0xD4E65EDB, SND_BOOL, 1, 0, 0, kProtected},  // snd_setting8
    {0xBC0D7DF8, SND_BOOL, 1, 0, 0, kProtected},  // snd_setting9
    {0xA4C52B30, SND_BOOL, 1, 0, 0, kProtected},  // snd_reverbOn
    {0xA7772778, SND_BOOL, 1, 0, 0, kArchived},  // snd_environmentFilter
    {kDebugDisplayHash, SND_ENUM, 0, 0, 0, kProtected},  // snd_debugDisplay
    {0x7E966B90, SND_INT, 250, 0, 5000, kProtected},  // snd_setting13
    {0x3D41228E, SND_FLOAT, 0.85f, 0, 3, kArchived},  // snd_movieVolume
    {0xF30AAE29, SND_FLOAT, 1.0f, 0, 1, kArchived},  // snd_setting15
    {0xD5F54FFD, SND_INT, 150, 0, kIntMax, kFlag64 | kProtected},  // snd_occlusionIntervalMs
    {0xBFD5623E, SND_INT, 500, 0, kIntMax, kFlag64 | kProtected},  // snd_occlusionFadeMs
    {0x72EF1FA6, SND_BOOL, 0, 0, 0, kArchived},  // snd_setting18
    {0x727A879C, SND_BOOL, 1, 0, 0, kProtected},  // snd_dopplerOn
    {0xAF53DC59, SND_BOOL, 0, 0, 0, kProtected},  // snd_dopplerUseSettings
    {0x2070B145, SND_FLOAT, 900, 1, 9999, kProtected},  // snd_dopplerSpeed
    {0xB3A8CD99, SND_FLOAT, 0.1f, 0, 9999, kProtected},  // snd_dopplerListenerScale
    {0xFB002549, SND_FLOAT, 0.1f, 0.01f, 1, kProtected},  // snd_dopplerMinFactor
    {0x5A344367, SND_FLOAT, 4.0f, 1.01f, 8, kProtected},  // snd_dopplerMaxFactor
    {0x745F8D67, SND_FLOAT, 6.0f, 1, 1024, kProtected},  // snd_dopplerSmoothWeight
    {0x8BCF2070, SND_BOOL, 0, 0, 0, kProtected},  // snd_simplePan
    {0x464661C9, SND_BOOL, 1, 0, 0, kProtected},  // snd_secondaryIndependent
    {0x5D496D36, SND_FLOAT, 1.0f, 0, 16, 0},  // snd_mixSetting28
    {0xA5DFF5C2, SND_FLOAT, 10, 1, 100, 0},  // snd_mixSetting29
    {0x50BD86C1, SND_INT, 8, 1, 100, 0},  // snd_mixSetting30
    {0xA7C5D75E, SND_FLOAT, 1.0f, 0, 100, 0},  // snd_speakerGain
    {SND_DVAR_MUSIC_MUTED, SND_BOOL, 0, 0, 0, 0},  // snd_musicMuted
    {0xCC62631C, SND_BOOL, 0, 0, 0, 0},  // snd_dialogCriticalMuted
    {0xA900D592, SND_BOOL, 0, 0, 0, 0},  // snd_dialogMuted
    {0x762B14CB, SND_BOOL, 0, 0, 0, 0},  // snd_hitMarkerMuted
    {kAliasPrefixHash, SND_STRING, 0, 0, 0, kFlag64},  // snd_aliasPrefix
    {0x0F3C81FF, SND_FLOAT, 0.7f, 0, 1, kFlag64},  // snd_setting37
};
static_assert(sizeof(kSettings) / sizeof(kSettings[0]) == 37);

const char* const kDebugDisplayValues[] = {"Off", "Targets", "Names", "Verbose", nullptr};

}  // namespace

// Has to run before SND_ReadDriverGlobals, which reads the volume back by its hash and writes the
// speaker gain into a setting from this table.
void SND_RegisterSettings() {
  for (const SndSetting& s : kSettings) {
    switch (s.type) {
      case SND_BOOL:
        Dvar_RegisterBool(s.hash, "", s.value != 0, s.flags);
        break;
      case SND_INT:
        // A max at or above kIntMax becomes INT_MAX itself, since casting 2147483648.0f to int is
        // undefined. The occlusion interval thus gets 150 with the range 0 to INT_MAX, while a max
        // of 2000 takes the plain cast.
        Dvar_RegisterInt(s.hash, "", static_cast<int>(s.value), static_cast<int>(s.min),
                         s.max >= kIntMax ? INT_MAX : static_cast<int>(s.max), s.flags);
        break;
      case SND_FLOAT:
        Dvar_RegisterFloat(s.hash, "", s.value, s.min, s.max, s.flags);
        break;
      case SND_ENUM:
        Dvar_RegisterEnum(s.hash, "", kDebugDisplayValues, 0, s.flags);
        break;
      case SND_STRING:
        Dvar_RegisterString(s.hash, "", "", s.flags);
        break;
    }
  }
}

namespace {
// initialised holds the result of opening the output, so it can stay false after SND_Init has run.
// shuttingDown goes up in SND_Shutdown and stays up until the next start.
struct SndLifecycle {
  bool initialised;
  bool shuttingDown;
} s_life;
}  // namespace

void SND_Init() {
  s_life.shuttingDown = false;
  SND_RegisterSettings();
  SND_InitAliasCache();
  SND_InitSoundContexts();
  SND_RegisterVirtualVoiceSettings();
  SND_LoadDspBuses();
  SND_LoadVolModGroups();
  SND_InitBusFilters();
  SND_InitMuteDevices();
  SND_InitMixes();
  SND_ResetSoundState(SND_GetTimeMs());
  SND_InitSlots();
  SND_InitHelpers();
  SND_InitAmbience();
  SND_ReadDriverGlobals();
  // A failed output keeps the state set up above but leaves the flag false; SND_Shutdown,
  // SND_ResetLevelState and SND_ListenerDisconnected then skip SND_StopEverything.
  s_life.initialised = SND_InitOutput();
  if (s_life.initialised) SND_ApplyReverbPreset("default", 0);
}

// A missing asset is no error here: the gains are value-initialised and the rest goes on. The
// asset's fields do not follow the order of SndDriverGains: gains[3] goes second, gains[1] and
// gains[2] go last.
void SND_ReadDriverGlobals() {
  const auto* globals = static_cast<const SndDriverGlobals*>(
      DB_FindXAssetHeader(ASSET_TYPE_SNDDRIVERGLOBALS, SND_DRIVER_GLOBALS_NAME, 0));
  g_snd.driver = globals ? SndDriverGains{globals->gains[0], globals->gains[3], globals->gains2[0], globals->gains2[1],
                                        globals->gains[1], globals->gains[2]}
                         : SndDriverGains{};
  g_snd.effectsVolume = Dvar_GetFloatByHash(SND_DVAR_EFFECTS_VOLUME);
  // A master gain of 0.5 with a volume of 0.8 gives 0.4. The product is stored, so a later change
  // of either factor needs it computed again.
  g_snd.outputGain = g_snd.driver.master * Dvar_GetFloatByHash(SND_DVAR_VOLUME);
  SND_UpdateSpeakerGain();
}

void SND_UpdateSpeakerGain() {
  const Dvar* mode = Dvar_FindByHash(SND_HASH_SPEAKER_MODE);
  const Dvar* channelClass = Dvar_FindByHash(SND_HASH_CHANNEL_CLASS);
  float gain = g_snd.driver.speakerA;
  if (mode && channelClass) {
    // Mode 0 defers to the channel class: mode 0 with class 50 gives 50 and speakerB, mode 6 gives
    // 6 and speakerC whatever the class.
    const int config = Dvar_GetInt(mode) ? Dvar_GetInt(mode) : Dvar_GetInt(channelClass);
    if (config == 2 || config == 50)
      gain = g_snd.driver.speakerB;
    else if (config != 1)
      gain = g_snd.driver.speakerC;
  }
  if (Dvar* speakerGain = Dvar_FindByHash(SND_DVAR_SPEAKER_GAIN)) Dvar_SetFloat(speakerGain, gain);
}

bool SND_IsInitialised() { return s_life.initialised; }
bool SND_IsShuttingDown() { return s_life.shuttingDown; }

// A start for a test is a start: a shutdown before it is over.
void SND_SetInitialisedForTest(bool initialised) {
  s_life.initialised = initialised;
  if (initialised) s_life.shuttingDown = false;
}

void SND_StopEverything() {
  Sys_EnterCriticalSection(CRITSECT_SOUND_MIX);
  for (int i = 0; i < SND_MAX_VOICES; i++) {
    if (g_snd.voices[i].state != SND_VOICE_FREE) SND_StopVoiceNow(i);
  }
  // The count starts at 1, so reverb level 0 stays as it is.
  for (int i = 1; i < SND_MAX_REVERB_LEVELS; i++) SND_DeactivateReverb(i, 0);
  for (int bus = 0; bus < SND_MAX_DSP_BUSES; bus++)
    for (int alternative = 0; alternative < 2; alternative++)
      for (int stage = 0; stage < 2; stage++) SND_DisableBusFilter(bus, alternative, stage);
  Sys_LeaveCriticalSection(CRITSECT_SOUND_MIX);
}

void SND_StopAllAndClearVoices() {
  // Comes first, because SND_StopEverything finds its voices by the state that the clearing wipes.
  SND_StopEverything();
  std::memset(g_snd.voices, 0, sizeof(g_snd.voices));
  std::memset(g_snd.audibleVolume, 0, sizeof(g_snd.audibleVolume));
  // -1 lies outside the bus range, while a zero fill would point each voice at bus 0.
  for (int32_t& bus : g_snd.voiceBus) bus = -1;
}

void SND_ResetLevelState() {
  if (s_life.initialised) SND_StopEverything();
  for (int i = 0; i < SND_MAX_DSP_BUSES; i++) {
    // Each bus gets a fade towards 1.0 from wherever it stands. A bus at 1.5 falls: rate -1,
    // progress starting at 1, range 0.5. One at 0.25 rises: rate 1, progress from 0, range 0.75. A
    // bus already at 1.0 counts as rising, with range 0.
    SndFade* fade = SND_GetBusFade(i);
    const bool falling = fade->current > 1.0f;
    fade->target = 1.0f;
    fade->rate = falling ? -1.0f : 1.0f;
    fade->progress = falling ? 1.0f : 0.0f;
    fade->range = std::fabs(1.0f - fade->current);
    fade->curved = 1;
  }
  SND_ResetGroupFades();
  SND_ClearMixes();
  const uint32_t now = SND_GetTimeMs();
  for (int i = 0; i < SND_MAX_OCCLUSION_RECORDS; i++) {
    g_snd.occlusion[i].entityNumber = 0xFFFFFFFFu;
    g_snd.occlusionLastUse[i] = now;
  }
  SND_ClearEntityParamTable();
  SND_ResetDoppler();
}

void SND_ListenerDisconnected(int localClient) {
  (void)localClient;  // one listener, local client 0's
  // Read before the listener is cleared, which would lose it. The voices stop only for a listener
  // that was active.
  const bool wasActive = g_snd.listener.active;
  g_snd.listener = {};
  if (wasActive && s_life.initialised) SND_StopEverything();
}

// The order matters: the flag goes up before anything stops, the voices stop while their table
// still holds them, and g_snd is zeroed only after the output has shut down.
void SND_Shutdown() {
  s_life.shuttingDown = true;
  if (s_life.initialised) SND_StopEverything();
  SND_ShutdownOutput();
  std::memset(&g_snd, 0, sizeof(g_snd));
  s_life.initialised = false;
}
