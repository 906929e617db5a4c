#pragma once
// Marketing messages: per controller, messages by location and number, each a downloaded JSON
// text with a viewed and a cleared mark.

constexpr int MARKETING_MESSAGE_TEXT_SIZE = 2048;  // 2047 characters and the terminator
constexpr int MARKETING_CONTROLLERS = 4;
constexpr int MARKETING_LOCATIONS = 8;
constexpr int MARKETING_MESSAGES = 8;

// Not built yet: copies the message's text (cut to size - 1) when marketing is on, the messages
// are loaded and this one exists and is not cleared.
bool Marketing_GetMessageText(int controller, int location, int message, char* out, int size);
void Marketing_ReportViewed(int controller, int location, int message);
void Marketing_ClearMessage(int controller, int location, int message);
void Marketing_ClearLocation(int controller, int location);

// Tests: the stand-in's messages (null: none) and their marks.
struct MarketingMessageForTest {
  const char* text;
  bool viewed;
  bool cleared;
};
MarketingMessageForTest* Marketing_GetForTest(int controller, int location, int message);
void Marketing_ResetForTest();
