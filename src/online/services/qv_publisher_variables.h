#pragma once
// The publisher-variable service (95): named JSON documents of settings fetched from the lobby
// and kept until the lobby service goes.

#include <cstdint>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/qv_common_records.h"
#include "online/services/qv_remote_task.h"
#include "online/services/qv_task_request.h"

class qvRemoteTaskManager;

constexpr uint32_t QV_PUBLISHER_DOCUMENT_NAME_SIZE = 16;

class qvService95 : public qvJSONDocumentStore {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  // The context name is cut to 15 characters; null is the empty name.
  qvService95(qvRemoteTaskManager* manager, const char* contextName);

  // Task 1: the document of the name, kept by the service when it arrives.
  qvReference<qvRemoteTask> task1(const char* documentName);
  // An object root gets its two versions and replaces the document of the name; any other root
  // leaves an empty object there and fails.
  bool storeDocument(const char* name, qvJSONNode& root, uint16_t majorVersion, uint16_t minorVersion) override;
  // Null when no document of the name has arrived.
  const qvJSONNode* getDocument(const char* name) const;
  const char* getContextName() const { return m_contextName; }

 private:
  qvRemoteTaskManager* m_manager;
  qvJSONNode m_documents{QV_JSON_OBJECT};
  qvJSONReplyRecord m_reply{this};
  char m_contextName[QV_CONTEXT_NAME_SIZE] = {};
};
