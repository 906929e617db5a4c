#include "sysinfo/survey_log.h"

#include <cstdarg>
#include <cstring>

#include "sysinfo/survey_utils.h"

bool SurveyError::message(std::string*) const { return false; }

bool Win32Error::message(std::string* out) const {
  const char* text = strerror(static_cast<int>(code()));
  if (!text || !*text) return false;
  *out = text;
  return true;
}

SurveyLog& SurveyLog::get() {
  static SurveyLog log;
  return log;
}

std::string SurveyLog_RelativeFile(const std::string& basePath, const char* file) {
  if (!file || file[0] != '/' || basePath.empty() || basePath[0] != '/') return file ? file : "";
  std::string base = basePath;
  if (base.back() != '/') base += '/';
  // The longest common folder, then one ".." for each folder of the base below it.
  size_t common = 0;
  for (size_t i = 0; i < base.size() && base[i] == file[i]; ++i)
    if (base[i] == '/') common = i + 1;
  std::string relative;
  for (size_t i = common; i < base.size(); ++i)
    if (base[i] == '/') relative += "../";
  relative += file + common;
  return relative;
}

void SurveyLog::write(int32_t level, const char* context, const char* file, uint32_t line, const char* format, ...) {
  // With no sink a record would be built only to be dropped.
  if (level < minimumLevel || sinks.empty()) return;
  SurveyLogRecord record;
  record.time = ReadPerformanceCounter();
  record.level = level;
  record.context = context ? context : "";
  record.file = SurveyLog_RelativeFile(basePath, file);
  record.line = line;
  va_list args;
  va_start(args, format);
  bool formatted = FormatStringV(&record.message, format, args);
  va_end(args);
  if (!formatted) record.message.clear();
  for (SurveyLogSink* sink : sinks) sink->receive(record);
}

void LogSurveyError(int32_t level, const char* context, const char* file, uint32_t line, const SurveyError& error) {
  SurveyLog& log = SurveyLog::get();
  if (level < log.minimumLevel || log.sinks.empty()) return;
  std::string text;
  if (!error.message(&text)) text = "Unknown";
  log.write(level, context, file, line, "%s 0x%08x (%d): %s", error.name(), error.code(),
            static_cast<int32_t>(error.code()), text.c_str());
}

int64_t LogSurveyResult(int64_t result, const char* call, const char* context, const char* file, uint32_t line) {
  if (result != 0)
    SurveyLog::get().write(SURVEY_LEVEL_SUCCESS, context, file, line, "%s: success", call);
  else
    SurveyLog::get().write(SURVEY_LEVEL_ERROR, context, file, line, "%s: failed", call);
  return result;
}
