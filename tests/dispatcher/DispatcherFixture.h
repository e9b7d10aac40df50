#pragma once

// The dispatcher against a scripted broker (ConnectionTestSupport.h): the
// process configured once with kAppId and kAppVersion, a dispatcher obtained
// for each test and every reference given back at its end, and helpers that
// deliver events through the broker's long poll and read what the
// dispatcher sent.
//
// The configuration lives for the whole process. Tests that need a process
// that is not configured yet, or configured otherwise, say so and skip when
// another test configured it first; ctest runs every case in a process of
// its own.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConnectionTestSupport.h"
#include "DispatcherStatics.h"
#include "KestroMessageDispatcher.h"
#include "TextOf.h"
#include "data/IQKMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "kestro/IKestroMessageDispatcher.h"
#include "kestro/IKestroMessageDispatcherControl.h"
#include "kestro/EndPoint.h"
#include "kestro/KestroMessage.h"

namespace dispatchertest {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::IKestroMessageDispatcher;
using ostrel::kestro::api5::IKestroMessageDispatcherControl;
using ostrel::kestro::api5::KestroMessage;
using ostrel::kestro::impl::DispatcherStatics;
using ostrel::kestro::impl::KestroMessageDispatcher;
using qkfoundation::testsupport::TextOf;

constexpr const char *kAppId = "com.example.TestHost";
constexpr const char *kAppVersion = "2.5";

// False when the process was configured before (with other texts, or by
// another test in the same process).
inline bool ProcessIsUnconfigured() {
  return IKestroMessageDispatcher::GetConfig(nullptr, nullptr) == MESSAGE_ERROR_NOT_CONFIGURED;
}

// Configures the process with kAppId and kAppVersion unless it is; false
// when it carries other texts.
inline bool ConfigureProcess() {
  IKestroMessageDispatcher::SetConfig(kAppId, kAppVersion);
  char *appId = nullptr;
  char *appVersion = nullptr;
  return IKestroMessageDispatcher::GetConfig(&appId, &appVersion) == MESSAGE_ERROR_NONE &&
         std::string(appId) == kAppId && std::string(appVersion) == kAppVersion;
}

inline std::string DataOf(const KestroMessage &message) {
  return TextOf(message, &KestroMessage::GetDataSize, &KestroMessage::GetData);
}

inline std::string XmlOf(const EndPoint &endPoint) {
  return TextOf(endPoint, &EndPoint::GetXmlSize, &EndPoint::ToXml);
}

// A received map as texts: each key with its value, strings as they are,
// 32-bit integers as "int N", any other value by its description.
inline std::map<std::string, std::string> EntriesOf(qkfoundation::data::IQKMap *map) {
  std::map<std::string, std::string> entries;
  if (!map) return entries;
  qkfoundation::data::IQKMap::Iterator *walk = map->EntryIterator();
  while (walk->HasNext()) {
    const qkfoundation::data::IQKMap::KeyValue entry = walk->Next();
    auto *key = dynamic_cast<qkfoundation::data::IQKString *>(entry.key);
    auto *text = dynamic_cast<qkfoundation::data::IQKString *>(entry.value);
    auto *number = dynamic_cast<qkfoundation::data::IQKNumber *>(entry.value);
    std::string value;
    if (text) {
      value = text->UTF8String();
    } else if (number && !number->Is64Bit() && !number->IsFloat()) {
      value = "int " + std::to_string(number->IntValue());
    } else {
      value = qkfoundation::data::IQKString::Format("%@", entry.value)->UTF8String();
    }
    entries[key ? key->UTF8String() : "(not a string)"] = value;
  }
  return entries;
}

// The process configured and a scripted broker at the control endpoint; no
// dispatcher yet. Every reference obtained through Obtain is given back at
// the end.
class ConfiguredTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    ASSERT_TRUE(ConfigureProcess()) << "the process carries another configuration";
    StartBroker();
  }
  void TearDown() override {
    ReleaseAll();
    ConnectionTest::TearDown();
  }

  // One more reference; the receive thread polls once the first is made.
  void Obtain() {
    IKestroMessageDispatcher *dispatcher = nullptr;
    ASSERT_EQ(IKestroMessageDispatcher::GetInstance(&dispatcher), MESSAGE_ERROR_NONE);
    ASSERT_NE(dispatcher, nullptr);
    dispatcher_ = dispatcher;
    control_ = dynamic_cast<IKestroMessageDispatcherControl *>(dispatcher);
    ASSERT_NE(control_, nullptr);
    ++references_;
  }
  // The receive thread is joined once the last reference goes; the poll it
  // left held at the broker is dropped, so the next Deliver waits for the
  // poll of a new dispatcher.
  void ReleaseAll() {
    const bool released = references_ > 0;
    // A back-off the loop is in (a pass that failed while the test made the
    // broker unreachable) must be one that the last release can end.
    timing_.LetGo(true);
    for (; references_ > 0; --references_) IKestroMessageDispatcher::ReleaseInstance();
    timing_.LetGo(false);
    dispatcher_ = nullptr;
    control_ = nullptr;
    if (released) Broker().DropHeldPolls();
  }
  KestroMessageDispatcher &Internal() { return *static_cast<KestroMessageDispatcher *>(dispatcher_); }

  // Hands `events` to the receive thread as one long-poll reply and returns
  // once all of them are routed (the loop then polls again).
  void Deliver(const std::vector<kestro_test::BrokerEvent> &events) {
    ASSERT_TRUE(Broker().WaitForHeldPolls(1));
    const std::size_t polls = Broker().Calls(kestro_test::ScriptedBroker::kPoll).size();
    Broker().QueueEvents(0, nullptr, events);
    ASSERT_TRUE(Broker().WaitForPolls(polls + 1));
  }

  // The event maps of the dispatches so far, in order (retained by the
  // calls).
  std::vector<qkfoundation::data::IQKMap *> DispatchedEvents() {
    std::vector<qkfoundation::data::IQKMap *> events;
    for (const kestro_test::PeerCall &call : Broker().Calls(kestro_test::ScriptedBroker::kDispatch)) {
      events.push_back(dynamic_cast<qkfoundation::data::IQKMap *>(Entry(call.params, "event")));
    }
    return events;
  }

  IKestroMessageDispatcher *dispatcher_ = nullptr;
  IKestroMessageDispatcherControl *control_ = nullptr;
  int references_ = 0;
};

// ... and a dispatcher obtained at the start.
class DispatcherTest : public ConfiguredTest {
 protected:
  void SetUp() override {
    ConfiguredTest::SetUp();
    if (!HasFatalFailure()) Obtain();
  }
};

}  // namespace dispatchertest
