#pragma once
// The survey's error records and its log. The survey never stops on a failed read: it records
// the failure and goes on. The log hands each record to its sinks; the engine attaches none, so
// records are built and dropped, and a sink (a test's, a debugging one) sees every record
// without any change to the callers.

#include <cstdint>
#include <string>
#include <vector>

// A failing code with its kind. The base kind has no text for its codes.
class SurveyError {
 public:
  explicit SurveyError(uint32_t code) : m_code(code) {}
  virtual ~SurveyError() = default;
  virtual const char* name() const { return "error"; }
  // A description of the code in UTF-8; false when there is none.
  virtual bool message(std::string* out) const;
  uint32_t code() const { return m_code; }

 private:
  uint32_t m_code;
};

// A system call's failure: the code is its errno value, the text the C library's for it.
class Win32Error : public SurveyError {
 public:
  explicit Win32Error(uint32_t code) : SurveyError(code) {}
  const char* name() const override { return "Win32 Error"; }
  bool message(std::string* out) const override;
};

// Levels of a record.
constexpr int32_t SURVEY_LEVEL_SUCCESS = 0;
constexpr int32_t SURVEY_LEVEL_NOTICE = 1;   // an optional component is missing
constexpr int32_t SURVEY_LEVEL_WARNING = 2;  // one fact was not read
constexpr int32_t SURVEY_LEVEL_ERROR = 3;    // a query or system call failed

struct SurveyLogRecord {
  uint64_t time;  // ReadPerformanceCounter at the call
  int32_t level;
  std::string context;  // the component ("system_win") or the call
  std::string file;     // the caller's source file, relative to the log's base path
  uint32_t line;
  std::string message;
};

class SurveyLogSink {
 public:
  virtual ~SurveyLogSink() = default;
  virtual void receive(const SurveyLogRecord& record) = 0;
};

class SurveyLog {
 public:
  // The one log of the process, made on first use.
  static SurveyLog& get();
  // Returns at once below the minimum level; otherwise formats the message and hands the record
  // to every sink in order.
  void write(int32_t level, const char* context, const char* file, uint32_t line, const char* format, ...)
      __attribute__((format(printf, 6, 7)));

  std::vector<SurveyLogSink*> sinks;  // not owned
  int32_t minimumLevel = 0;
  std::string basePath;  // a folder; empty: file names stay as given
};

// Logs "<kind> 0x<code> (<code signed>): <text>", the text "Unknown" when the kind has none.
void LogSurveyError(int32_t level, const char* context, const char* file, uint32_t line, const SurveyError& error);
// Logs level 0 "<call>: success" for a nonzero result, else level 3 "<call>: failed"; returns
// the result.
int64_t LogSurveyResult(int64_t result, const char* call, const char* context, const char* file, uint32_t line);
// A source path relative to the base folder; unchanged when it is relative already or when no
// relative path exists.
std::string SurveyLog_RelativeFile(const std::string& basePath, const char* file);
