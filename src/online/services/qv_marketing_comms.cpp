/*
 * Builds the service's two requests and hands them on with the manager, returning an empty
 * reference when an argument is refused. getMessages writes into a task buffer sized beforehand,
 * as its message objects are both input and results; reportMessages fills a qvTaskRequest and
 * binds no results.
 */
#include "online/services/qv_marketing_comms.h"

#include <cstdio>
#include <cstring>

#include "online/services/qv_common_records.h"
#include "online/services/qv_services_local.h"

qvMarketingCommsService::qvMarketingCommsService(qvRemoteTaskManager* manager, const char* contextName)
    : m_manager(manager) {
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

qvReference<qvRemoteTask> qvMarketingCommsService::getMessages(const char* language, qvMarketingMessage* messages,
                                                               uint32_t count) {
  // A null array passes when the count is zero; only the language is then written below.
  if (!m_manager || (!messages && count > 0)) return {};
  uint64_t size = QV_SERVICE_BUFFER_SLACK + count;
  // Two bytes are added beyond the characters: "en" adds 4, and a null language adds nothing to
  // the sum.
  if (language) size += strnlen(language, QV_MARKETING_LANGUAGE_MAX) + 2;
  for (uint32_t i = 0; i < count; i++) size += messages[i].sizeOf();
  qvReference<qvTaskByteBuffer> buffer = qvServices_StartBuffer(size, QV_MARKETING_SERVICE, 1);
  bool written = buffer && buffer->writeString(language, QV_MARKETING_LANGUAGE_MAX);
  // The first failed write ends the loop, and the buffer is dropped unsent.
  for (uint32_t i = 0; written && i < count; i++) written = messages[i].writeCategory(*buffer);
  if (!written) return {};
  // The array is bound for the answer, so it must outlive the task.
  return qvServices_Send(m_manager, buffer, messages, count);
}

qvReference<qvRemoteTask> qvMarketingCommsService::reportMessages(const qvMarketingMessage* messages,
                                                                  uint32_t count) {
  if (!m_manager || !messages || count == 0) return {};
  qvTaskRequest request(QV_MARKETING_SERVICE, 4, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addContextName(m_contextName);
  request.addUInt32(count);
  for (uint32_t i = 0; i < count; i++) {
    request.addUInt64(messages[i].messageId);
    request.addUInt32(messages[i].category);
    request.addString(messages[i].title, QV_MARKETING_TITLE_SIZE);
  }
  return qvServices_Start(m_manager, request);
}
