#pragma once
// Requests that services write by hand into a typed buffer of their own size, and their start.

#include <cstdint>

#include "online/services/foundation/qv_log.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_task_request.h"

constexpr uint32_t QV_SERVICE_REQUEST_SIZE = 1024;
constexpr uint32_t QV_SERVICE_REQUEST_MAXIMUM = 0x3FFFF;
// Room a hand-written request keeps beyond its parameters: header, end marker and framing.
constexpr uint32_t QV_SERVICE_BUFFER_SLACK = 72;

// A typed request buffer of the given size with the service's header written; null when the
// block cannot be had.
inline qvReference<qvTaskByteBuffer> qvServices_StartBuffer(uint64_t size, uint8_t serviceId, uint8_t taskId) {
  qvReference<qvTaskByteBuffer> buffer;
  if (size > QV_SERVICE_REQUEST_MAXIMUM) {
    qvLogMessage("qvService%u: a request of %llu bytes, more than %u", serviceId, static_cast<unsigned long long>(size),
                 QV_SERVICE_REQUEST_MAXIMUM);
    return buffer;
  }
  buffer = new qvTaskByteBuffer(static_cast<uint32_t>(size), true);
  if (!buffer->getData() || !qvTaskRequest::writeHeader(*buffer, serviceId, taskId)) buffer.reset();
  return buffer;
}

// Starts a written buffer (none: no task) and binds the results once it went out.
inline qvReference<qvRemoteTask> qvServices_Send(qvRemoteTaskManager* manager, qvReference<qvTaskByteBuffer> buffer,
                                                 qvTaskResult* results, uint32_t maximum) {
  qvReference<qvRemoteTask> task;
  if (!buffer) return task;
  const uint32_t code = manager->startTask(task, qvReference<qvByteBuffer>(buffer.get()));
  if (code != 0) {
    qvLogMessage("qvServices: a request was not sent (%u)", code);
  } else if (task && results) {
    task->setResults(results, maximum);
  }
  return task;
}

// A blob into its room with size set to its full length; the bytes past the room are passed
// over so that the next result of the answer starts where it should.
inline bool qvServices_ReadRecord(qvByteBuffer& buffer, void* data, uint32_t& size) {
  const uint32_t room = data ? size : 0;
  if (!buffer.readBlob(data, size)) return false;
  return size <= room || buffer.readRawAt(nullptr, size - room);
}

// The bytes of a received answer not read yet.
inline uint32_t qvServices_Unread(const qvByteBuffer& buffer) {
  const uint8_t* at = buffer.getReadPointer();
  const uint8_t* end = buffer.getData() ? buffer.getData() + buffer.getCapacity() : nullptr;
  return at && end && at < end ? static_cast<uint32_t>(end - at) : 0;
}

// Starts a built request: none when a parameter did not go in; a nonzero start is reported and
// the task returned as the manager left it.
inline qvReference<qvRemoteTask> qvServices_Start(qvRemoteTaskManager* manager, qvTaskRequest& request) {
  qvReference<qvRemoteTask> task;
  if (!request.isSendable()) {
    qvLogMessage("qvService%u: task %u not sent: a parameter did not go in", request.getServiceId(),
                 request.getTaskId());
    return task;
  }
  const uint32_t code = manager->startTaskForRequest(task, request);
  if (code != 0) qvLogMessage("qvService%u: task %u not started (%u)", request.getServiceId(), request.getTaskId(), code);
  return task;
}
