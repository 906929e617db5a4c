#include "online/platform/hardware_survey_upload.h"

#include <cstring>

#include "core/memory/zlib_arena.h"
#include "online/services/foundation/qv_base64.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_string.h"
#include "sysinfo/hardware_report.h"

static Online_HardwareSurvey s_hardwareSurvey;

Online_HardwareSurvey* HardwareSurvey_Get() { return &s_hardwareSurvey; }

void HardwareSurvey_ArenaInit(Online_HardwareSurvey* survey) {
  memset(&survey->stream, 0, sizeof(survey->stream));
  ZlibArena_Init(&survey->stream, survey->arena, sizeof(survey->arena));
}

void HardwareSurvey_Compress(Online_HardwareSurvey* survey) {
  z_stream* stream = &survey->stream;
  HardwareSurvey_ArenaInit(survey);
  if (deflateInit(stream, 9) != Z_OK) return;
  uint8_t compressed[HARDWARE_SURVEY_COMPRESSED_SIZE];
  stream->next_in = reinterpret_cast<Bytef*>(survey->text);
  stream->avail_in = static_cast<uInt>(strlen(survey->text));
  stream->next_out = compressed;
  stream->avail_out = sizeof(compressed);
  const bool finished = deflate(stream, Z_FINISH) == Z_STREAM_END;
  const uint32_t length = static_cast<uint32_t>(stream->total_out);
  deflateEnd(stream);
  if (!finished) return;
  memset(survey->text, 0, sizeof(survey->text));
  qvBase64::encode(compressed, length, survey->text, sizeof(survey->text));
}

bool HardwareSurvey_StoreText(Online_HardwareSurvey* survey, const char* json, size_t length, bool surveyDoneBefore) {
  if (!json || length >= HARDWARE_SURVEY_MAX_JSON) return false;
  // The text of a 65535-character report loses its last character to the terminator.
  const size_t kept = strnlen(json, length < sizeof(survey->text) - 1 ? length : sizeof(survey->text) - 1);
  memcpy(survey->text, json, kept);
  survey->text[kept] = 0;
  survey->ready = 1;
  survey->surveyDoneBefore = surveyDoneBefore ? 1 : 0;
  HardwareSurvey_Compress(survey);
  return true;
}

bool HardwareSurvey_Run(Online_HardwareSurvey* survey, bool surveyDoneBefore) {
  qvJSONNode* report = new qvJSONNode(QV_JSON_OBJECT);
  if (!report) return false;
  BuildHardwareReport(report);
  qvString json;
  if (report->toText(json)) HardwareSurvey_StoreText(survey, json.getBuffer(), json.getLength(), surveyDoneBefore);
  delete report;
  return false;
}
