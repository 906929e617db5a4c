// The audio devices section: one adapter per ALSA card, keyed by its sysfs path, holding the
// card's PCM devices as endpoints.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"
#include "platform/sysinfo_linux_devices.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_devices.h"
#include "sysinfo/survey_utils.h"

namespace {

// PCI class of High Definition Audio controllers: the codecs hang on the HD-Audio bus.
constexpr const char* AUDIO_HDA_CLASS_PREFIX = "0x0403";

struct AudioFormFactor {
  const char* word;  // found in the PCM's name without regard to case
  const char* formFactor;
};
constexpr AudioFormFactor AUDIO_FORM_FACTORS[] = {
    {"hdmi", "digitalaudiodisplaydevice"}, {"displayport", "digitalaudiodisplaydevice"},
    {"iec958", "spdif"},                   {"s/pdif", "spdif"},
    {"spdif", "spdif"},                    {"headphone", "headphones"},
    {"headset", "headset"},                {"mic", "microphone"},
    {"speaker", "speakers"},
};

// "name: value" lines of a proc file.
bool Audio_FindValue(const std::string& text, const char* key, std::string* out) {
  std::string rest;
  if (!SurveyDevices_FindLine(text, std::string(key) + ":", &rest)) return false;
  *out = TrimLeft(TrimRight(rest));
  return true;
}

std::string Audio_Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Audio_ValidText(const std::string& raw) {
  std::vector<char> valid(raw.size() * 3 + 1);
  SysInfo_MakeValidUtf8(raw.data(), raw.size(), valid.data(), valid.size());
  return valid.data();
}

// The card's line pair of /proc/asound/cards: " N [id ]: driver - short name" and its long name.
bool Audio_CardLines(const std::string& cards, int number, std::string* driver, std::string* longName) {
  for (size_t start = 0; start < cards.size();) {
    size_t stop = cards.find('\n', start);
    if (stop == std::string::npos) stop = cards.size();
    const std::string line = cards.substr(start, stop - start);
    start = stop + 1;
    int n = -1, used = 0;
    if (sscanf(line.c_str(), " %d [%*[^]]]: %n", &n, &used) < 1 || n != number || used == 0) continue;
    const std::string rest = line.substr(static_cast<size_t>(used));
    *driver = TrimRight(rest.substr(0, rest.find(" - ")));
    stop = cards.find('\n', start);
    if (stop == std::string::npos) stop = cards.size();
    *longName = TrimLeft(TrimRight(cards.substr(start, stop - start)));
    return true;
  }
  return false;
}

}  // namespace

bool AddAudioAdapterInfo(qvJSONNode* adapter, const std::string& card) {
  const char* root = HardwareReport_GetRoot();
  HardwareReport_WriteMember(adapter, "endpoint_devices", qvJSONNode(QV_JSON_ARRAY));
  const std::string device = "sys/class/sound/" + card + "/device";
  PciIds ids;
  SysInfo_ReadPciIds(root, device.c_str(), &ids);
  HardwareReport_WriteUInt64(adapter, "vendor_id", ids.vendor);
  HardwareReport_WriteUInt64(adapter, "device_id", ids.device);
  HardwareReport_WriteUInt64(adapter, "subsystem_id", ids.subsystem);
  HardwareReport_WriteUInt64(adapter, "revision_id", ids.revision);
  char pciClass[64];
  if (SysInfo_ReadText(root, (device + "/class").c_str(), pciClass, sizeof(pciClass)) == 0)
    HardwareReport_WriteString(adapter, "hardware_type", StartsWith(pciClass, AUDIO_HDA_CLASS_PREFIX) ? "builtin" : "discrete");
  std::string cards, driver, longName;
  SysInfo_ReadFile(root, "proc/asound/cards", &cards, SYSINFO_TABLE_LIMIT);
  if (Audio_CardLines(cards, atoi(card.c_str() + 4), &driver, &longName)) {
    if (!longName.empty()) HardwareReport_WriteString(adapter, "description", Audio_ValidText(longName).c_str());
  }
  // A USB card's interface hangs on the USB device, which names its maker; a PCI device names none.
  char text[SYSINFO_READ_LIMIT];
  if (SysInfo_ReadText(root, (device + "/../manufacturer").c_str(), text, sizeof(text)) == 0 && text[0])
    HardwareReport_WriteString(adapter, "manufacturer", text);
  if (!driver.empty()) HardwareReport_WriteString(adapter, "driver", Audio_ValidText(driver).c_str());
  // The version of the kernel module that drives the device, where the module states one.
  std::string module;
  if (SysInfo_ResolvePath(root, (device + "/driver/module").c_str(), &module) == 0 && !module.empty() &&
      SysInfo_ReadText(root, (module + "/version").c_str(), text, sizeof(text)) == 0 && text[0])
    HardwareReport_WriteString(adapter, "driver_version", text);
  return true;
}

bool GetDevicePropertyText(const AudioEndpoint& endpoint, const AudioPropertyKey& key, std::string* out) {
  std::string text, value;
  if (SysInfo_ReadFile(HardwareReport_GetRoot(), (endpoint.folder + "/" + key.file).c_str(), &text, SYSINFO_READ_LIMIT) != 0 ||
      !Audio_FindValue(text, key.name, &value) || value.empty())
    return false;
  *out = Audio_ValidText(value);
  return true;
}

// A number property: decimal digits, then nothing or a remark after a space ("48000 (48000/1)").
bool GetDevicePropertyUInt32(const AudioEndpoint& endpoint, const AudioPropertyKey& key, uint32_t* out) {
  std::string text;
  if (!GetDevicePropertyText(endpoint, key, &text)) return false;
  uint64_t value = 0;
  size_t at = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    if (value > UINT32_MAX) return false;
  }
  if (at == 0 || (at < text.size() && text[at] != ' ')) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The adapter of an endpoint is the device its card hangs on (a PCI function, a USB interface),
// named by its sysfs path.
bool GetEndpointAdapterId(const AudioEndpoint& endpoint, std::string* adapterId) {
  const std::string link = "sys/class/sound/" + endpoint.card + "/device";
  return SysInfo_ResolvePath(HardwareReport_GetRoot(), link.c_str(), adapterId) == 0 && !adapterId->empty();
}

static qvJSONNode Audio_EndpointObject(const AudioEndpoint& endpoint) {
  qvJSONNode object(QV_JSON_OBJECT);
  HardwareReport_WriteString(&object, "dataflow", endpoint.capture ? "input" : "output");
  // ALSA's default device is the first of the first card.
  HardwareReport_WriteBool(&object, "is_default", endpoint.cardNumber == 0 && endpoint.device == 0);
  std::string name;
  if (GetDevicePropertyText(endpoint, AUDIO_PKEY_DESCRIPTION, &name))
    HardwareReport_WriteString(&object, "description", name.c_str());
  const char* formFactor = "unknown";
  const std::string lower = Audio_Lower(name);
  for (const AudioFormFactor& entry : AUDIO_FORM_FACTORS) {
    if (lower.find(entry.word) != std::string::npos) {
      formFactor = entry.formFactor;
      break;
    }
  }
  HardwareReport_WriteString(&object, "form_factor", formFactor);
  uint32_t rate = 0, channels = 0;
  if (GetDevicePropertyUInt32(endpoint, AUDIO_PKEY_SAMPLE_RATE, &rate) && rate &&
      GetDevicePropertyUInt32(endpoint, AUDIO_PKEY_CHANNELS, &channels) && channels) {
    HardwareReport_WriteUInt64(&object, "sample_rate_hz", rate);
    HardwareReport_WriteUInt64(&object, "channels", channels);
  }
  return object;
}

// The PCMs of every card: cards by number, a card's PCMs by device, the render side first.
static bool Audio_ListEndpoints(const char* root, std::vector<AudioEndpoint>* out) {
  std::vector<std::string> cards;
  if (SysInfo_ListFolder(root, "sys/class/sound", SurveyDevices_CollectName, &cards) != 0) return false;
  for (const std::string& card : cards) {
    int number = -1;
    char end = 0;
    if (sscanf(card.c_str(), "card%d%c", &number, &end) != 1 || number < 0) continue;
    const std::string folder = "proc/asound/" + card;
    std::vector<std::string> names;
    SysInfo_ListFolder(root, folder.c_str(), SurveyDevices_CollectName, &names);
    for (const std::string& name : names) {
      int device = -1;
      char direction = 0;
      if (sscanf(name.c_str(), "pcm%d%c%c", &device, &direction, &end) != 2 || device < 0 ||
          (direction != 'p' && direction != 'c'))
        continue;
      out->push_back({card, number, device, direction == 'c', folder + "/" + name});
    }
  }
  std::sort(out->begin(), out->end(), [](const AudioEndpoint& a, const AudioEndpoint& b) {
    if (a.cardNumber != b.cardNumber) return a.cardNumber < b.cardNumber;
    return a.device != b.device ? a.device < b.device : a.capture < b.capture;
  });
  return true;
}

bool AddCoreAudioEndpoints(qvJSONNode* system) {
  const char* root = HardwareReport_GetRoot();
  std::vector<AudioEndpoint> endpoints;
  if (!Audio_ListEndpoints(root, &endpoints)) return false;
  // Endpoints grouped by adapter, the adapters in the order of their ids' text; an endpoint whose
  // adapter cannot be named is left out.
  std::map<std::string, std::vector<const AudioEndpoint*>> adapters;
  std::string adapterId;
  for (const AudioEndpoint& endpoint : endpoints)
    if (GetEndpointAdapterId(endpoint, &adapterId)) adapters[adapterId].push_back(&endpoint);
  qvJSONArray* list = system->getObject()->find("audio_adapters")->getArray();
  for (const auto& [id, members] : adapters) {
    qvJSONNode adapter(QV_JSON_OBJECT);
    // Cards of one device share its ids; the first names the adapter.
    AddAudioAdapterInfo(&adapter, members.front()->card);
    qvJSONArray* devices = adapter.getObject()->find("endpoint_devices")->getArray();
    for (const AudioEndpoint* endpoint : members) devices->append(Audio_EndpointObject(*endpoint));
    list->append(adapter);
  }
  return true;
}

void AddAudioAdapters(qvJSONNode* system) {
  HardwareReport_WriteMember(system, "audio_adapters", qvJSONNode(QV_JSON_ARRAY));
  AddCoreAudioEndpoints(system);
}
