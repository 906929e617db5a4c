#pragma once
// A scripted content-server client: records the last listing and download it was asked for so
// that a test can answer them through their callbacks.

#include "online/community/publisher_file_streamer.h"
#include "online/services/qv_content_results.h"

struct FakeContentServer {
  bool ready = true;
  bool active = false;
  bool startOk = true;
  int lists = 0;
  int downloads = 0;
  int resets = 0;
  LiveStorageCSListRequest list{};
  LiveStorageCSDownloadRequest download{};
};

inline FakeContentServer g_fakeServer;

inline const PublisherFilesContentServer k_fakeContentServer = {
    [](int) { return g_fakeServer.ready; },
    [](int, const char*) { return g_fakeServer.active; },
    [](int, const LiveStorageCSListRequest* r) {
      ++g_fakeServer.lists;
      g_fakeServer.list = *r;
      return g_fakeServer.startOk;
    },
    [](int, const LiveStorageCSDownloadRequest* r) {
      ++g_fakeServer.downloads;
      g_fakeServer.download = *r;
      return g_fakeServer.startOk;
    },
    [](int) { ++g_fakeServer.resets; },
};
