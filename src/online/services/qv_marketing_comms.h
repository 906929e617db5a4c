#pragma once
// The marketing communications service (104): the messages the menus show, in the player's
// language, and the report of those the player has seen.

#include <cstdint>

#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;
class qvMarketingMessage;

constexpr uint8_t QV_MARKETING_SERVICE = 104;
constexpr uint32_t QV_MARKETING_LANGUAGE_MAX = 20;

class qvMarketingCommsService {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is cut to 15 characters; null is the empty name.
  qvMarketingCommsService(qvRemoteTaskManager* manager, const char* contextName);

  // Task 1: the language, then each message's category; the same messages are filled in place.
  // Nothing goes out when a write fails.
  qvReference<qvRemoteTask> getMessages(const char* language, qvMarketingMessage* messages, uint32_t count);
  // Task 4: id, category and title of each seen message; none for no messages.
  qvReference<qvRemoteTask> reportMessages(const qvMarketingMessage* messages, uint32_t count);
  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_manager;
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
