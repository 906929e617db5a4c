/*
 * Requests named JSON documents from service 95 and keeps them as members of one JSON object.
 * task1 binds m_reply, which is built with this service as its store; storeDocument files a
 * document under its name and getDocument looks it up there.
 */
#include "online/services/qv_publisher_variables.h"

#include <cstdio>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_services_local.h"

namespace {

constexpr uint8_t QV_PUBLISHER_VARIABLE_SERVICE = 95;

}  // namespace

qvService95::qvService95(qvRemoteTaskManager* manager, const char* contextName) : m_manager(manager) {
  snprintf(m_contextName, sizeof(m_contextName), "%s", contextName ? contextName : "");
}

qvReference<qvRemoteTask> qvService95::task1(const char* documentName) {
  if (!m_manager || !documentName) return {};
  qvTaskRequest request(QV_PUBLISHER_VARIABLE_SERVICE, 1, QV_SERVICE_REQUEST_SIZE, QV_SERVICE_REQUEST_MAXIMUM);
  request.addContextName(m_contextName);
  request.addString(documentName, QV_PUBLISHER_DOCUMENT_NAME_SIZE);
  // Every call binds the same member record, so the reply is read into this service and not into
  // memory of the caller.
  request.bindResults(&m_reply, 1);
  return qvServices_Start(m_manager, request);
}

bool qvService95::storeDocument(const char* name, qvJSONNode& root, uint16_t majorVersion, uint16_t minorVersion) {
  qvJSONObject* documents = m_documents.getObject();
  qvJSONNode* slot = documents ? documents->getOrAdd(name) : nullptr;
  if (!slot) return false;
  qvJSONObject* members = root.getObject();
  if (!members) {
    qvLogMessage("qvService95: the document \"%s\" is no object", name);
    *slot = qvJSONNode(QV_JSON_OBJECT);
    return false;
  }
  // The versions are added to root itself before it is assigned to the slot, so the caller's node
  // changes too.
  qvJSONNode* major = members->getOrAdd("MajorVersion");
  qvJSONNode* minor = members->getOrAdd("MinorVersion");
  if (!major || !minor) return false;
  *major = static_cast<uint64_t>(majorVersion);
  *minor = static_cast<uint64_t>(minorVersion);
  *slot = root;
  return true;
}

const qvJSONNode* qvService95::getDocument(const char* name) const {
  const qvJSONObject* documents = m_documents.getObject();
  // The pointer leads into m_documents; storing the same name again changes what it shows.
  return documents && name ? documents->find(name) : nullptr;
}
