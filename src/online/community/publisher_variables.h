#pragma once
// The publisher variables: settings the publisher's files give after sign-in, and the game's
// reads of the documents the publisher-variable service keeps.

#include <cstdint>

#include "online/services/qv_remote_task.h"

// Not built yet: whether the publisher-variable files have arrived (never).
bool PublisherVariables_AreReady();
// Tests: the stand-in's answer.
void PublisherVariables_SetReadyForTest(bool ready);
// Not built yet: the lobby's notice that a publisher file changed (its version's two halves).
void PublisherFiles_OnFileChanged(const char* fileName, uint16_t high, uint16_t low);

constexpr uint32_t PUBLISHER_DOCUMENT_NAME_SIZE = 16;

// A walk over the members of one stored document. It names the document and counts members, so
// a document fetched again, or a lobby service gone, ends the walk instead of leaving it on
// freed members.
struct PublisherVariablesIterator {
  char document[PUBLISHER_DOCUMENT_NAME_SIZE];
  uint32_t member;
  bool valid;
};

// Fetches the document of the name through the controller's publisher-variable service; none
// without a logged-in lobby service.
qvReference<qvRemoteTask> PublisherVariables_Fetch(int controller, const char* documentName);
// False when the controller has no service or the store no document of the name.
bool PublisherVariables_OpenDocument(int controller, const char* documentName, PublisherVariablesIterator* iterator);
// Copies the current member's name and its value as text (each cut to its size - 1 and
// terminated) and moves to the next member; false for an invalid iterator, zero sizes, or a walk
// past the last member.
bool PublisherVariables_ReadMember(int controller, PublisherVariablesIterator* iterator, char* key, uint32_t keySize,
                                   char* value, uint32_t valueSize);
