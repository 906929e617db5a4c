#pragma once
#include <cstddef>
#include <cstdint>

// The sound output device: a PCM sink the mixer thread fills one 10 ms block at a time.

constexpr uint16_t SND_FORMAT_PCM = 1;
constexpr uint16_t SND_FORMAT_FLOAT = 3;
constexpr uint16_t SND_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint32_t SND_HASH_CHANNEL_CLASS = 0x2DBD1CDAu;
constexpr uint32_t SND_HASH_RATE_CONVERTED = 0xC5055E07u;
constexpr uint32_t SND_HASH_LARGE_BUFFER = 0xBD27741Au;
constexpr int SND_DEVICE_MAX_CHANNELS = 8;
constexpr uint32_t SND_DEVICE_MAX_RATE = 192000;

struct SndDeviceFormat {
  uint16_t tag;        // PCM, float or extensible
  uint16_t subFormat;  // for the extensible tag: PCM or float
  uint16_t channels;
  uint16_t bits;
  uint32_t rate;
};

// What the negotiation settled on.
struct SndNegotiated {
  uint32_t rate;
  uint16_t channels;
  bool integerOutput;
  bool converted;  // the device converts our rate to its own
  uint32_t bufferMs;
};

// The operating system's side, replaceable so that tests can script formats, padding and removal.
// A backend tells of a device added to the system through SND_DeviceSignalAdded (any thread).
struct SndAudioBackend {
  bool (*getMixFormat)(SndDeviceFormat* out);
  // Starts pulling from SND_DeviceReadRing in the format given.
  bool (*start)(const SndNegotiated* fmt);
  void (*stop)();
  bool (*isLost)();  // polled disconnect
  // The device the last failed getMixFormat or start tried, and why it failed.
  void (*describeFailure)(char* device, size_t deviceSize, char* reason, size_t reasonSize);
  // Optional: while resting the device is not read (the mixer has nothing to play); false
  // again resumes it, on the same thread. A resume that fails signals the device lost.
  void (*rest)(bool resting);
};

constexpr int SND_DEVICE_OFF_TEXT_SIZE = 512;

bool SND_NegotiateFormat(const SndDeviceFormat* mix, bool largeBuffer, SndNegotiated* out);
int SND_ChannelClass(int channels);

void SND_DeviceOpen();
void SND_DeviceUpdate();
bool SND_DeviceHasRoom();
void SND_DeviceWait();
// The mixer has nothing live: the device rests and the caller sleeps, without a time-out, until
// woken (SND_WakeMixer, a stop, a change of device); the device is read again before it returns.
// stillIdle (may be null) is asked once the rest shows: work made before that is seen by it.
void SND_DeviceRest(bool (*stillIdle)());
bool SND_IsDeviceResting();
bool SND_DeviceReopen();
void SND_WakeMixer();
float* SND_GetMixFrame();
void SND_DeviceClose();

// The device write's view of the open device.
bool SND_DeviceIsOpen();
const SndNegotiated* SND_DeviceFormat();
float* SND_DeviceStaging();
void* SND_DeviceGetBuffer(uint32_t frames);
void SND_DeviceReleaseBuffer(uint32_t frames);
uint32_t SND_GetOutputSampleRate();
// Reads the backend found short of data since the device opened, silence before the mixer's
// first block not counted.
uint64_t SND_GetDeviceUnderruns();

// Backend side: the consumer end of the endpoint ring; fills with silence past the data.
void SND_DeviceReadRing(uint8_t* dst, size_t bytes);
void SND_DeviceSignalLost();
// A device came: while none is open, the next update tries to open one (there is no retry on
// a timer: an open that fails is not tried again until something changes).
void SND_DeviceSignalAdded();
// The line printed when sound went off (the device tried and why it did not open), once per
// change from on to off; "" while sound is on or before the first open.
const char* SND_GetDeviceOffText();
// Opens tried since the process started (every negotiation and start attempt).
uint32_t SND_GetDeviceOpenAttempts();
// The open device's channel count, 0 while none is open; any thread.
int SND_GetDeviceChannels();
// The output changed (a device lost, or another opened after the first): read, or read and
// cleared by the one reader that acts on it (the cinematic player); any thread.
bool SND_PeekDefaultDeviceChanged();
bool SND_TakeDeviceChanged();

void SND_SetAudioBackend(const SndAudioBackend* backend);  // null: SDL
const SndAudioBackend* SND_SdlAudioBackend();
