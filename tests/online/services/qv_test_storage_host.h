#pragma once
// The test storage host (tools/testpeers/storage_host.py) for a suite: one per test program,
// forgotten requests at each test's start, the requests it has seen, its URLs and its
// certificate authority's file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_test_support.h"
#include "support/test_service.h"

namespace q7test {

// A request the host has seen: its headers as "Name: value" lines in arrival order.
struct Arrived {
  std::string method, path;
  std::vector<std::string> headers;
  int body = -1;
  bool Has(const std::string& line) const { return IndexOf(line) >= 0; }
  bool HasName(const std::string& name) const {
    for (const std::string& h : headers)
      if (h.compare(0, name.size() + 1, name + ":") == 0) return true;
    return false;
  }
  int IndexOf(const std::string& line) const {
    for (size_t i = 0; i < headers.size(); i++)
      if (headers[i] == line) return static_cast<int>(i);
    return -1;
  }
};

class QvStorageHostTest : public QvMemoryTest {
 protected:
  static void SetUpTestSuite() { s_host = new TestService("storage_host.py"); }
  static void TearDownTestSuite() {
    delete s_host;
    s_host = nullptr;
  }
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_NE(s_host->port(), 0) << "the test storage host did not start";
    ASSERT_EQ(s_host->Control("{\"cmd\": \"clear\"}"), "{\"ok\": true}");
  }

  static std::string Url(const std::string& path) { return "http://" + s_host->address() + path; }
  static std::string TlsUrl(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(s_host->tlsPort()) + path;
  }
  static std::string AuthorityFile() {
    const std::string answer = s_host->Control("{\"cmd\": \"ca\"}");
    const size_t at = answer.find("\"path\": \"");
    if (at == std::string::npos) return "";
    return answer.substr(at + 9, answer.find('"', at + 9) - at - 9);
  }

  // The last request the host has seen (empty when none).
  static Arrived LastArrived() {
    Arrived a;
    const std::string text = s_host->Control("{\"cmd\": \"arrived\"}");
    qvJSONValue root(text.c_str());
    qvJSONValue list, r, headers;
    if (!root.getMemberArray("requests", list) || list.getCount() == 0) return a;
    if (!list.getArrayElement(list.getCount() - 1, r)) return a;
    char field[8192];
    if (r.getMemberString("method", field, sizeof(field))) a.method = field;
    if (r.getMemberString("path", field, sizeof(field))) a.path = field;
    int32_t body = -1;
    if (r.getMemberInt32("body", body)) a.body = body;
    if (!r.getMemberArray("headers", headers)) return a;
    for (uint32_t i = 0; i < headers.getCount(); i++) {
      qvJSONValue pair, name, value;
      char n[256], v[8192];
      if (headers.getElement(i, pair) && pair.getElement(0, name) && pair.getElement(1, value) &&
          name.getString(n, sizeof(n)) && value.getString(v, sizeof(v)))
        a.headers.push_back(std::string(n) + ": " + v);
    }
    return a;
  }

  static inline TestService* s_host = nullptr;
};

}  // namespace q7test
