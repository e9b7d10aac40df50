#pragma once

// Listeners and callbacks that write one line per call into the process's
// call log, so that a test can read what the receive thread delivered and
// in which order. Each line starts with the name of the listener or of the
// callback's context.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TextOf.h"
#include "kestro/DispatcherCallbacks.h"
#include "kestro/IKestroMessageListener.h"
#include "kestro/KestroMessage.h"

namespace dispatchertest {

using ostrel::kestro::api5::KestroMessage;
using qkfoundation::testsupport::TextOf;

// Written on the receive thread, read on the test's.
class CallLog {
 public:
  void Add(const std::string &line) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

inline CallLog &Calls() {
  static CallLog log;
  return log;
}

inline std::string Describe(const KestroMessage &message) {
  return TextOf(message, &KestroMessage::GetTypeSize, &KestroMessage::GetType) + " from " +
         TextOf(message, &KestroMessage::GetAppIdSize, &KestroMessage::GetAppId) + " " +
         TextOf(message, &KestroMessage::GetAppVersionSize, &KestroMessage::GetAppVersion) +
         (message.GetScope() == ostrel::kestro::api5::SUITE ? " suite" : " host");
}

// Logs "<name>: <type> from <app id> <version> <scope>", then does what the
// test asked of it.
class LoggingListener : public ostrel::kestro::api5::IKestroMessageListener {
 public:
  void HandleMessage(const ostrel::kestro::api5::KestroMessage *message) override {
    Calls().Add(name + ": " + Describe(*message));
    if (then) then();
  }

  std::string name;
  std::function<void()> then;
};

// A callback's context: its name in the log and what the callback does
// after logging.
struct Context {
  std::string name;
  std::function<void()> then;
};

inline void Record(void *context, const std::string &what) {
  auto *named = static_cast<Context *>(context);
  Calls().Add((named ? named->name : std::string("(null)")) + ": " + what);
  if (named && named->then) named->then();
}

inline std::string Head(const char *kind, uint64_t sequenceId, KestroMessageErrorCode code) {
  return std::string(kind) + " " + std::to_string(sequenceId) + " " +
         std::to_string(static_cast<int>(code));
}

// Callbacks of every kind; N tells functions of one kind apart (their
// addresses give their order).
template <int N>
void OnRefresh(void *context) {
  Record(context, "refresh " + std::to_string(N));
}
template <int N>
void OnSpecifiers(void *context, uint64_t sequenceId, KestroMessageErrorCode code,
                  const char **specifiers, uint64_t count) {
  std::string what = Head("specifiers", sequenceId, code) + (specifiers ? " [" : " null [");
  for (uint64_t i = 0; i < count; ++i) what += (i ? "|" : "") + std::string(specifiers[i]);
  Record(context, what + "] " + std::to_string(N));
}
template <int N>
void OnLaunch(void *context, uint64_t sequenceId, KestroMessageErrorCode code) {
  Record(context, Head("launch", sequenceId, code) + " " + std::to_string(N));
}
template <int N>
void OnInstalled(void *context, uint64_t sequenceId, KestroMessageErrorCode code, bool installed) {
  Record(context, Head("installed", sequenceId, code) + (installed ? " true " : " false ") +
                      std::to_string(N));
}
template <int N>
void OnRunning(void *context, uint64_t sequenceId, KestroMessageErrorCode code, bool running) {
  Record(context, Head("running", sequenceId, code) + (running ? " true " : " false ") +
                      std::to_string(N));
}
template <int N>
void OnPath(void *context, uint64_t sequenceId, KestroMessageErrorCode code, const char *path) {
  Record(context, Head("path", sequenceId, code) + " '" + (path ? path : "(null)") + "' " +
                      std::to_string(N));
}
template <int N>
void OnProcessId(void *context, uint64_t sequenceId, KestroMessageErrorCode code, int32_t pid) {
  Record(context, Head("pid", sequenceId, code) + " " + std::to_string(pid) + " " +
                      std::to_string(N));
}

// The (function, context) pairs in the order the dispatcher calls them:
// by the function's address, then the context's.
template <class Callback>
std::vector<std::pair<Callback, void *>> InCallOrder(std::vector<std::pair<Callback, void *>> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
    return std::make_pair(reinterpret_cast<std::uintptr_t>(a.first),
                          reinterpret_cast<std::uintptr_t>(a.second)) <
           std::make_pair(reinterpret_cast<std::uintptr_t>(b.first),
                          reinterpret_cast<std::uintptr_t>(b.second));
  });
  return pairs;
}

}  // namespace dispatchertest
