// The publisher-variable service: what a fetch sends, how documents are kept, and a fetch
// carried to its answer by the test lobby.

#include "online/services/qv_publisher_variables.h"

#include <gtest/gtest.h>

#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"

namespace {

class QvPublisherVariablesTest : public q7test::QvMemoryTest {};

// The check is non-fatal because the function returns a value. A text that does not parse is
// printed and the node is returned anyway.
qvJSONNode Parsed(const char* text) {
  qvJSONNode node;
  EXPECT_TRUE(node.parse(text, nullptr)) << text;
  return node;
}

// Gives "(none)" for a missing document, one that is not an object, an absent member or a value
// without a text form, so a test can compare strings without null checks. Numbers come back as
// text: 3 as "3".
std::string Member(const qvJSONNode* document, const char* name) {
  const qvJSONNode* value = document && document->getObject() ? document->getObject()->find(name) : nullptr;
  qvString text;
  return value && value->toText(text) ? std::string(text.getBuffer()) : std::string("(none)");
}

TEST_F(QvPublisherVariablesTest, AFetchSendsContextAndNameAndTheStoreKeepsTheLastObjectOfAName) {
  qvReference<q7test::TakingConnection> connection = new q7test::TakingConnection();
  qvRemoteTaskManager manager(qvReference<qvLobbyConnection>(connection.get()), 0);
  qvService95 variables(&manager, "r1");
  qvReference<qvRemoteTask> task = variables.task1("a document name over sixteen");
  ASSERT_TRUE(task);
  ASSERT_EQ(connection->sent.size(), 1u);
  EXPECT_EQ(q7test::QvHex(connection->sent[0]), q7test::QvRequestHex(95, 1, [](qvByteBuffer& b) {
              b.writeString("r1", 16);
              // The limit of 16 applies to the name as it does to the context, so the 28
              // characters are cut on the wire.
              b.writeString("a document name over sixteen", 16);
            }));
  // The caller passes no result object, yet the task must have one to read the answer into.
  EXPECT_NE(task->getResults(), nullptr);
  EXPECT_FALSE(variables.task1(nullptr));

  qvJSONNode first = Parsed(R"({"rate": 1, "MajorVersion": 0})");
  // The version numbers are stored as members of the document and replace those it brought along:
  // MajorVersion 0 becomes 3.
  ASSERT_TRUE(variables.storeDocument("doc", first, 3, 4));
  EXPECT_EQ(Member(variables.getDocument("doc"), "MajorVersion"), "3");
  EXPECT_EQ(Member(variables.getDocument("doc"), "MinorVersion"), "4");
  qvJSONNode second = Parsed(R"({"speed": 2})");
  ASSERT_TRUE(variables.storeDocument("doc", second, 5, 0));
  // A second store replaces the document and does not merge, so rate is gone.
  EXPECT_EQ(Member(variables.getDocument("doc"), "rate"), "(none)");
  EXPECT_EQ(Member(variables.getDocument("doc"), "speed"), "2");
  qvJSONNode list = Parsed("[1]");
  // An array is refused, but the old document does not survive it: the name stays known with an
  // empty object, without even the version members.
  EXPECT_FALSE(variables.storeDocument("doc", list, 6, 0));
  ASSERT_NE(variables.getDocument("doc"), nullptr);
  EXPECT_EQ(variables.getDocument("doc")->getObject()->getCount(), 0u);
  EXPECT_EQ(variables.getDocument("other"), nullptr);
}

using QvPublisherVariablesLobbyTest = q7test::QvLoggedInLobbyTest;

TEST_F(QvPublisherVariablesLobbyTest, AFetchedDocumentIsKeptAndANonObjectFailsTheTask) {
  qvService95* variables = service.getService95("r1");
  ASSERT_NE(variables, nullptr);
  EXPECT_EQ(service.getService95("r1"), variables);
  const auto reply = [](const char* text) {
    // The order of an answer: major version, minor version, name, then the document as text.
    return [text](qvByteBuffer& b) {
      b.writeUInt16(1), b.writeUInt16(2), b.writeString("mp", 16), b.writeString(text, 256);
    };
  };
  // Two answers for two fetches of the same name. The second, 7, is valid JSON but not an object.
  Answer({{1, reply(R"({"xp": 2})")}, {1, reply("7")}});
  EXPECT_EQ(Finish(variables->task1("mp")), QV_TASK_DONE);
  EXPECT_EQ(Member(variables->getDocument("mp"), "xp"), "2");
  EXPECT_EQ(Member(variables->getDocument("mp"), "MinorVersion"), "2");
  EXPECT_EQ(Finish(variables->task1("mp")), QV_TASK_FAILED);
  // The failed fetch has also emptied the document kept by the first one, so a caller cannot count
  // on the earlier values after a failure.
  EXPECT_EQ(Member(variables->getDocument("mp"), "xp"), "(none)");
  service.disconnect();
  EXPECT_EQ(service.getService95("r1"), nullptr);
}

}  // namespace
