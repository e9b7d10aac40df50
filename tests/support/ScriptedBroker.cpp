#include "ScriptedBroker.h"

#include <chrono>
#include <utility>

#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"

namespace kestro_test {

using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableList;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::data::IQKString;

namespace {

void SetText(IQKMutableMap *map, IQKString *key, const std::string &text) {
  if (!text.empty()) map->Set(key, IQKString::UTF8String(text.c_str()));
}

IQKMap *StatusReply(int status) {
  IQKMutableMap *reply = IQKMutableMap::Map(1);
  reply->Set(QK_LITERAL("status"), IQKNumber::Int(status));
  return reply;
}

}  // namespace

ScriptedBroker::ScriptedBroker(const std::string &path, PeerOptions options)
    : dispatchReply_(StatusReply(0)),
      peer_(path, [this](PeerReply &reply) { Reply(reply); }, options) {}

ScriptedBroker::~ScriptedBroker() {
  Stop();
}

void ScriptedBroker::QueuePoll(IQKMap *reply) {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(Answer{qkfoundation::base::QKRef<IQKMap>(reply)});
  changed_.notify_all();
}

void ScriptedBroker::QueueEvents(int status, const char *message,
                                 const std::vector<BrokerEvent> &events) {
  IQKMutableList *list = IQKMutableList::List(static_cast<int>(events.size()));
  for (const BrokerEvent &event : events) {
    IQKMutableMap *map = IQKMutableMap::Map(5);
    SetText(map, QK_LITERAL("type"), event.type);
    SetText(map, QK_LITERAL("appid"), event.appId);
    SetText(map, QK_LITERAL("appversion"), event.appVersion);
    SetText(map, QK_LITERAL("extensionid"), event.extensionId);
    SetText(map, QK_LITERAL("data"), event.data);
    list->Add(map);
  }
  IQKMutableMap *reply = IQKMutableMap::Map(3);
  reply->Set(QK_LITERAL("status"), IQKNumber::Int(status));
  if (message) reply->Set(QK_LITERAL("message"), IQKString::UTF8String(message));
  reply->Set(QK_LITERAL("event"), list);
  QueuePoll(reply);
}

void ScriptedBroker::QueuePollClose() {
  std::lock_guard<std::mutex> guard(lock_);
  answers_.push_back(Answer{});
  changed_.notify_all();
}

void ScriptedBroker::SetDispatchReply(IQKMap *reply) {
  std::lock_guard<std::mutex> guard(lock_);
  dispatchReply_ = reply;
}

void ScriptedBroker::HoldDispatches(bool hold) {
  std::lock_guard<std::mutex> guard(lock_);
  holdDispatches_ = hold;
}

void ScriptedBroker::Reply(PeerReply &reply) {
  const std::string &name = reply.Call().name;
  if (name == kPoll) {
    AnswerPoll(reply);
    return;
  }
  if (name == kDispatch) {
    qkfoundation::base::QKRef<IQKMap> answer;
    bool hold = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      answer = dispatchReply_.Get();
      hold = holdDispatches_;
    }
    if (hold && !reply.Hold()) {
      reply.CloseConnection();
      return;
    }
    reply.Result(answer.Get());
    return;
  }
  reply.Status(0);
}

void ScriptedBroker::AnswerPoll(PeerReply &reply) {
  std::unique_lock<std::mutex> guard(lock_);
  ++polls_;
  ++held_;
  const unsigned long drops = drops_;
  changed_.notify_all();
  changed_.wait(guard, [&] { return stopped_ || drops_ != drops || !answers_.empty(); });
  --held_;
  changed_.notify_all();
  if (stopped_ || drops_ != drops) {
    reply.CloseConnection();
    return;
  }
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  guard.unlock();
  if (!answer.reply) {
    reply.CloseConnection();
    return;
  }
  try {
    reply.Result(answer.reply.Get());
  } catch (...) {
    // The client has gone: the answer waits for the next poll, as a broker
    // keeps the events of a reply it could not write.
    guard.lock();
    answers_.push_front(std::move(answer));
    changed_.notify_all();
    throw;
  }
}

std::vector<PeerCall> ScriptedBroker::Calls(const std::string &name) const {
  std::vector<PeerCall> calls;
  for (const PeerCall &call : peer_.Calls()) {
    if (call.name == name) calls.push_back(call);
  }
  return calls;
}

template <class Predicate>
bool ScriptedBroker::WaitFor(double seconds, Predicate predicate) const {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::duration<double>(seconds), predicate);
}

bool ScriptedBroker::WaitForPolls(std::size_t count, double seconds) const {
  return WaitFor(seconds, [&] { return polls_ >= count; });
}

bool ScriptedBroker::WaitForHeldPolls(int count, double seconds) const {
  return WaitFor(seconds, [&] { return held_ >= count; });
}

void ScriptedBroker::DropHeldPolls() {
  std::lock_guard<std::mutex> guard(lock_);
  ++drops_;
  changed_.notify_all();
}

void ScriptedBroker::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
    changed_.notify_all();
  }
  peer_.Stop();
}

}  // namespace kestro_test
