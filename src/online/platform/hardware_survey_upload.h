#pragma once
// The hardware report's upload form: at start-up, when the hardware changed, the report is
// built, written as JSON text, deflated and kept as Base64 text for the online services.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t HARDWARE_SURVEY_ARENA_SIZE = 0x60000;
constexpr uint32_t HARDWARE_SURVEY_TEXT_SIZE = 65535;
// A report whose JSON text is this long or longer is dropped.
constexpr uint32_t HARDWARE_SURVEY_MAX_JSON = 65536;
constexpr uint32_t HARDWARE_SURVEY_COMPRESSED_SIZE = 16383;

struct Online_HardwareSurvey {
  z_stream stream;
  uint8_t arena[HARDWARE_SURVEY_ARENA_SIZE];  // zlib's allocations while deflating
  char text[HARDWARE_SURVEY_TEXT_SIZE];       // the JSON text, then its compressed Base64 form
  uint8_t ready;                              // a report was produced
  uint8_t surveyDoneBefore;                   // the caller's survey-done flag before this run
};

Online_HardwareSurvey* HardwareSurvey_Get();
// Builds the report into the survey's text; false always (the caller does not wait on it).
bool HardwareSurvey_Run(Online_HardwareSurvey* survey, bool surveyDoneBefore);
// Keeps a report's JSON text (cut to the text's 65534 characters; a text of 65536 characters or
// more is dropped), marks the survey ready and compresses it; false when dropped.
bool HardwareSurvey_StoreText(Online_HardwareSurvey* survey, const char* json, size_t length, bool surveyDoneBefore);
// Points the survey's stream at its arena: zlib's allocations come from there, not the heap.
void HardwareSurvey_ArenaInit(Online_HardwareSurvey* survey);
// Deflates the text at level 9 and replaces it by the Base64 of the result; the JSON text stays
// when deflate fails or the result does not fit.
void HardwareSurvey_Compress(Online_HardwareSurvey* survey);
