/*
 * Reads the documents held by a controller's publisher-variable service as key and value text. A
 * caller fetches a document, opens an iterator on it once it has arrived, then reads members until
 * false comes back. The iterator holds no pointers, so the document is looked up anew for each
 * read.
 */
#include "online/community/publisher_variables.h"

#include <cstring>

#include "core/text/q_string.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_json_node.h"
#include "online/services/qv_publisher_variables.h"

namespace {

const qvJSONObject* Document(int controller, const char* name) {
  const qvService95* service = zqLobbyService_GetService95(controller);
  const qvJSONNode* node = service ? service->getDocument(name) : nullptr;
  return node ? node->getObject() : nullptr;
}

// Needs a size of at least 1, since size - 1 would wrap at 0. With size 64, a text of 100
// characters is cut to 63 plus the terminator.
void CopyCut(char* out, uint32_t size, const char* text, size_t length) {
  const size_t n = length < size - 1 ? length : size - 1;
  memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

qvReference<qvRemoteTask> PublisherVariables_Fetch(int controller, const char* documentName) {
  qvService95* service = zqLobbyService_GetService95(controller);
  if (!service || !documentName) return {};
  return service->task1(documentName);
}

bool PublisherVariables_OpenDocument(int controller, const char* documentName, PublisherVariablesIterator* iterator) {
  if (!iterator) return false;
  // Cleared first, so a failed open leaves an iterator that reads nothing.
  iterator->valid = false;
  if (!documentName || strlen(documentName) >= PUBLISHER_DOCUMENT_NAME_SIZE) return false;
  const qvJSONObject* document = Document(controller, documentName);
  if (!document) return false;
  I_strncpy(iterator->document, documentName, sizeof(iterator->document));
  iterator->member = 0;
  // An empty document still opens with true; the first read then returns false.
  iterator->valid = document->first() != nullptr;
  return true;
}

bool PublisherVariables_ReadMember(int controller, PublisherVariablesIterator* iterator, char* key, uint32_t keySize,
                                   char* value, uint32_t valueSize) {
  if (!iterator || !iterator->valid || !key || !value || keySize == 0 || valueSize == 0) return false;
  const qvJSONObject* document = Document(controller, iterator->document);
  const qvJSONObject::Entry* entry = document ? document->first() : nullptr;
  // Walks from the first member each time: with member at 3 it takes three steps.
  for (uint32_t i = 0; entry && i < iterator->member; i++) entry = document->next(entry);
  if (!entry) {
    iterator->valid = false;
    return false;
  }
  CopyCut(key, keySize, entry->name.getBuffer(), entry->name.getLength());
  const qvString* text = entry->value.getText();
  // Declared outside the branch because text may point to it until the copy below.
  qvString printed;
  if (!text && entry->value.toText(printed)) text = &printed;
  if (text) {
    CopyCut(value, valueSize, text->getBuffer(), text->getLength());
  } else {
    // A value with no text form gives an empty string, and the member still counts as read.
    value[0] = '\0';
  }
  iterator->member++;
  iterator->valid = document->next(entry) != nullptr;
  return true;
}
