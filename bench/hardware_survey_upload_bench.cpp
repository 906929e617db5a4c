// The hardware survey's upload form of a 32 KiB report: the text kept, deflated at level 9 in the
// survey's own arena and written as Base64, against zlib's compress2 at level 9 alone on the
// same text. Compare the two lines of one run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "online/platform/hardware_survey_upload.h"

namespace {

// A report of the survey's shape: sections of devices with names, ids and numbers.
const std::string& Report() {
  static const std::string text = [] {
    std::string t = "{\"system\": {\"manufacturer\": \"QEMU\", \"uuid\": \"B34E112D-491D-CBF8-E883-CE9D86D0172C\"}, \"devices\": [";
    char item[256];
    for (int i = 0; t.size() < 32 * 1024 - 64; i++) {
      std::snprintf(item, sizeof(item),
                    "%s{\"name\": \"device %d\", \"vendor\": \"0x%04x\", \"product\": \"0x%04x\", \"driver\": \"drv%d\", "
                    "\"bytes\": %d}",
                    i ? ", " : "", i, 0x8086 + i % 7, 0x1000 + i * 37 % 4096, i % 11, i * 4099 % 100000);
      t += item;
    }
    t += "]}";
    return t;
  }();
  return text;
}

void BM_SurveyUploadForm(benchmark::State& state) {
  const std::string& json = Report();
  Online_HardwareSurvey* survey = HardwareSurvey_Get();
  for (auto _ : state) {
    HardwareSurvey_StoreText(survey, json.c_str(), json.size(), false);
    benchmark::DoNotOptimize(survey->text[0]);
  }
  state.counters["form_chars"] = static_cast<double>(std::string(survey->text).size());
}
BENCHMARK(BM_SurveyUploadForm);

void BM_Compress2Level9(benchmark::State& state) {
  const std::string& json = Report();
  std::vector<Bytef> out(compressBound(json.size()));
  uLongf length = 0;
  for (auto _ : state) {
    length = out.size();
    compress2(out.data(), &length, reinterpret_cast<const Bytef*>(json.data()), json.size(), 9);
    benchmark::DoNotOptimize(out[0]);
  }
  state.counters["compressed"] = static_cast<double>(length);
}
BENCHMARK(BM_Compress2Level9);

}  // namespace

BENCHMARK_MAIN();
