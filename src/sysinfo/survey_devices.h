#pragma once
// What the device sections of the hardware report share: the byte-pair swap of drive texts, the
// volume listing of one disk, and the collection test of a HID device.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "online/services/foundation/qv_json_node.h"
#include "platform/sysinfo_linux_devices.h"
#include "sysinfo/survey_utils.h"

// Exchanges byte 0 with 1, 2 with 3 and so on; a last byte without a partner stays.
void SwapBytePairs(std::string* text);

// What every disk's volume listing reads, read once for the storage section: the mount table,
// the kernel's partition table (by name; not known in a tree without one) and udev's labels
// (device name, label), by device name.
struct VolumeTables {
  SysInfoTableText mountText;  // what the mounts view
  std::vector<SysInfoMount> mounts;
  bool partitionsKnown = false;
  SysInfoTableText partitionText;
  std::vector<SysInfoPartition> partitions;
  std::vector<std::pair<std::string, std::string>> labels;
};
void ReadVolumeTables(VolumeTables* out);

// Writes "volumes" into a storage device object: the mounted file systems on the disk's
// partitions (or on the disk itself), through device-mapper and md devices built on them. False,
// and no member, when the disk's partitions cannot be listed or it holds no medium. Without
// tables, the partition table and labels are read for this disk alone.
bool AddDiskVolumes(qvJSONNode* device, const char* disk, const std::vector<SysInfoMount>& mounts,
                    const VolumeTables& tables);
bool AddDiskVolumes(qvJSONNode* device, const char* disk, const std::vector<SysInfoMount>& mounts);
// A volume's "uuid": the MD5 digest of the machine identifier's text (empty without one) followed
// by the file system serial's decimal digits, as uuid text; false when the digest fails.
bool MakeVolumeUuid(const std::string& machineId, uint64_t serial, char out[SURVEY_UUID_TEXT_SIZE]);
// Describes one mounted volume into a volume object; false when its sizes cannot be read.
bool AddVolumeInfo(qvJSONNode* volume, const SysInfoMount& mount, const char* node);

// Whether the top collection or one of the others has the usage.
bool HidCollectionMatches(const SysInfoHidCollections& collections, uint16_t usagePage, uint16_t usage);

// The steps of the sections, each over the report's root (HardwareReport_GetRoot).
// One disk of sys/block by name; false when it has neither size nor device number.
bool AddStorageDevice(qvJSONNode* system, const char* disk, const VolumeTables& tables);
bool AddStorageDevicesOfClass(qvJSONNode* system, const VolumeTables& tables);
// The IDENTIFY DEVICE data libata read from a disk, and its rotation rate word.
bool SmartIdentify(const char* root, const char* disk, uint8_t identify[SYSINFO_ATA_ID_WORDS * 2]);
// The same asked of the drive through the SCSI layer; this machine's "sd" disks only.
bool ScsiMiniportIdentify(const char* root, const char* disk, uint8_t identify[SYSINFO_ATA_ID_WORDS * 2]);
bool GetAtaRotationRate(const char* root, const char* disk, uint32_t* rate);
// One property the storage stack keeps of a disk: the text of an attribute below its sys/block
// folder ("queue/rotational", "device/model"); false when it is missing, empty or too long.
bool QueryStorageProperty(const char* root, const char* disk, const char* property, std::string* out);
// One HID device by its folder; seen holds the devices listed so far.
bool AddHidDevice(qvJSONNode* system, const std::string& folder, std::vector<std::string>* seen);
bool AddHidDevicesOfClass(qvJSONNode* system, const std::vector<std::string>& folders, std::vector<std::string>* seen);
bool AddBluetoothRadioInfo(qvJSONNode* system, const std::string& name);

// One PCM of a card: the device of the survey's endpoint collection.
struct AudioEndpoint {
  std::string card;    // "card0"
  int cardNumber;
  int device;
  bool capture;
  std::string folder;  // proc/asound/cardN/pcmDp
};

// A property of an endpoint: one "name: value" line of a file of its PCM's folder.
struct AudioPropertyKey {
  const char* file;
  const char* name;
};
constexpr AudioPropertyKey AUDIO_PKEY_DESCRIPTION = {"info", "name"};
// An open substream shows its hardware parameters; a closed one says "closed".
constexpr AudioPropertyKey AUDIO_PKEY_SAMPLE_RATE = {"sub0/hw_params", "rate"};
constexpr AudioPropertyKey AUDIO_PKEY_CHANNELS = {"sub0/hw_params", "channels"};
// One property of an endpoint; false when it is missing or empty, or (for a number) not a
// decimal number of 32 bits followed by nothing or a space.
bool GetDevicePropertyText(const AudioEndpoint& endpoint, const AudioPropertyKey& key, std::string* out);
bool GetDevicePropertyUInt32(const AudioEndpoint& endpoint, const AudioPropertyKey& key, uint32_t* out);
// The sysfs path of the device the endpoint's card hangs on; false when the card has none.
bool GetEndpointAdapterId(const AudioEndpoint& endpoint, std::string* adapterId);
// An adapter object of one sound card ("card0"), and the endpoints of every card.
bool AddAudioAdapterInfo(qvJSONNode* adapter, const std::string& card);
bool AddCoreAudioEndpoints(qvJSONNode* system);

// Names one device folder may list before the rest are left out.
constexpr size_t SURVEY_MAX_FOLDER_NAMES = 256;
// A SysInfo_ListFolder visitor that appends each name to the std::vector<std::string> context.
bool SurveyDevices_CollectName(const char* name, void* context);
// The rest of the first line of text that begins with prefix.
bool SurveyDevices_FindLine(const std::string& text, const std::string& prefix, std::string* rest);
