#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "HexBytes.h"
#include "PoolTest.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "base/IQKException.h"
#include "base/QKRef.h"
#include "data/IQKMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/INCService.h"
#include "ncomm/NCPoolScope.h"

namespace ncommtest {

using qkfoundation::IQKType;
using qkfoundation::base::QKRef;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKString;
using qkfoundation::ncomm::INCChannelFactory;
using qkfoundation::ncomm::INCRequest;
using qkfoundation::ncomm::INCResult;
using qkfoundation::ncomm::INCService;

inline IQKString *Str(const std::string &text) {
  return IQKString::UTF8String(text.c_str(), text.size());
}

inline std::string Text(IQKString *string) {
  return string ? string->UTF8String() : "(null)";
}

using qkfoundation::testsupport::FromHex;
using qkfoundation::testsupport::MessageOf;

// The integer under `key` of a result or parameter map; -1 when absent.
inline long long IntEntry(IQKMap *map, const char *key) {
  auto *number = dynamic_cast<qkfoundation::data::IQKNumber *>(map->Get(Str(key)));
  return number ? number->LongValue() : -1;
}

// Runs `body` on a thread of its own, inside its own autorelease pool.
inline std::thread InPool(std::function<void()> body) {
  return std::thread([body = std::move(body)] {
    qkfoundation::ncomm::NCPoolScope pool;
    body();
  });
}

// A scripted peer on a socket in a private directory, and services over a
// pipe factory to it; every test runs inside an autorelease pool.
class PeerTest : public qkfoundation::testsupport::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    path_ = dir_ / "peer";
  }
  void TearDown() override {
    for (auto &service : services_) service->Dispose(true);
    services_.clear();
    peer_.reset();
    PoolTest::TearDown();
  }

  kestro_test::ScriptedPeer &StartPeer(kestro_test::PeerOptions options = {}) {
    peer_ = std::make_unique<kestro_test::ScriptedPeer>(path_, options);
    return *peer_;
  }
  kestro_test::ScriptedPeer &Peer() { return *peer_; }

  // A service that the fixture disposes at the end.
  INCService *Service(int maxConnections = 5, int maxRequests = 0) {
    INCService *service = INCService::Service(INCChannelFactory::PipeFactory(Str(path_)),
                                              maxConnections, maxRequests);
    services_.emplace_back(service);
    return service;
  }

  // The connection each call came on, in call order.
  std::vector<int> CallConnections() {
    std::vector<int> connections;
    for (const kestro_test::PeerCall &call : peer_->Calls()) {
      connections.push_back(call.connection);
    }
    return connections;
  }

  qkfoundation::testsupport::TempDir dir_{"kestro-nc"};
  std::string path_;

 private:
  std::unique_ptr<kestro_test::ScriptedPeer> peer_;
  std::vector<QKRef<INCService>> services_;
};

}  // namespace ncommtest
