// The login reply read from any body and any "X-Signature" text: every member, length and
// Base64 text stays inside its room whether the reply is taken or refused, and a refused
// reply leaves the login info as it was. A first byte with its low bit set reads the members
// that follow a valid signature directly (no fuzzer forges one).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/platform/zq_memory.h"
#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_memory.h"
#include "online/services/qv_auth_service.h"

namespace {

// A finished transfer whose answer is the fuzzer's.
class ReplyClient : public qvHTTPClient {
 public:
  const char* signature = "";
  bool setupRequest(uint32_t, const char*, uint32_t) override { return false; }
  bool addHeaderUInt64(const char*, uint64_t) override { return false; }
  bool addHeader(const char*, const char*) override { return false; }
  bool getResponseHeader(const char* name, char* destination, uint32_t size) override {
    if (strcmp(name, "X-Signature") != 0 || size == 0) return false;
    const size_t n = strnlen(signature, size - 1);
    memcpy(destination, signature, n);
    destination[n] = '\0';
    return true;
  }
  bool setUploadBuffer(const void*, uint32_t) override { return false; }
  bool setUploadInterceptor(qvUploadInterceptor*, uint32_t) override { return false; }
  bool setResponseBuffer(void*, uint32_t) override { return false; }
  bool setDownloadInterceptor(qvDownloadInterceptor*) override { return false; }
  bool setTimeout(uint32_t) override { return false; }
  uint32_t start() override { return QV_FAILED; }
  uint32_t getState() override { return QV_DONE; }
  bool getProgress(uint32_t*) override { return false; }
  uint32_t getHTTPStatus() override { return 200; }
  uint32_t getErrorCode() override { return 0; }
  void abort() override {}
  void stopWorker() override {}
  uint32_t getBytesUploaded() override { return 0; }
  uint32_t getBytesDownloaded() override { return 0; }
  float getUploadRate() override { return 0; }
  float getDownloadRate() override { return 0; }
  bool isAvailable() override { return true; }
  bool checkState(uint32_t check) override { return check == 4 || check == 5; }
};

class FuzzAuth : public qvPlatformAuthService {
 public:
  FuzzAuth() : qvPlatformAuthService(1, "127.0.0.1", 443) {
    delete m_http;
    m_http = &m_client;
  }
  ~FuzzAuth() override { m_http = nullptr; }
  uint32_t read(const uint8_t* body, size_t length, const char* signature, bool afterSignature) {
    m_client.signature = signature;
    const size_t n = length < QV_AUTH_REPLY_SIZE - 1 ? length : QV_AUTH_REPLY_SIZE - 1;
    memset(m_reply, 0, sizeof(m_reply));
    memcpy(m_reply, body, n);
    if (!afterSignature) return parseReply(QV_AUTH_TASK_PLATFORM_REPLY, QV_AUTH_TICKET_SIZE);
    qvJSONValue reply;
    if (!reply.parse(m_reply) || !reply.isObject()) return QV_AUTH_JSON_FORMAT_ERROR;
    return readTicket(reply, QV_AUTH_TICKET_SIZE);
  }

 private:
  ReplyClient m_client;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvMemory::initialise(false);
  zqMemory_InstallHooks();
  // The real key, so that a signature text is decoded and checked (and never forged).
  static uint8_t key[QV_AUTH_PUBLIC_KEY_SIZE];
  if (FILE* f = fopen(Q7_AUTH_PUBLIC_KEY, "rb")) {
    if (fread(key, 1, sizeof(key), f) == sizeof(key)) qvAuth_SetPublicKey(key, sizeof(key));
    fclose(f);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t signatureLength = data[1] < size - 2 ? data[1] * 2u : 0;
  char signature[520] = {};
  const size_t taken = signatureLength < size - 2 ? signatureLength : size - 2;
  memcpy(signature, data + 2, taken < sizeof(signature) - 1 ? taken : sizeof(signature) - 1);
  FuzzAuth auth;
  const qvLobbyLoginInfo before = auth.getLoginInfo();
  const uint32_t code = auth.read(data + 2 + taken, size - 2 - taken, signature, (data[0] & 1) != 0);
  if (code != QV_AUTH_NO_ERROR && memcmp(&before, &auth.getLoginInfo(), sizeof(before)) != 0) abort();
  if (code == QV_AUTH_NO_ERROR && (data[0] & 1) == 0) abort();  // no signature verifies here
  return 0;
}
