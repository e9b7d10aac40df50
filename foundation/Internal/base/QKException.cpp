#include "base/QKException.h"

#include <utility>

#include "data/IQKString.h"
#include "util/IQKStackTrace.h"

namespace qkfoundation {
namespace base {
namespace {

data::IQKString *CopyOf(data::IQKString *message) {
  return message ? message->Copy() : nullptr;
}

// Set while this thread captures a trace: when memory runs out, the
// QKOutOfMemory thrown by the capture gets no trace of its own instead of
// trying again without end.
thread_local bool tCapturing = false;

__attribute__((noinline)) util::IQKStackTrace *CaptureTrace(int skip) noexcept {
  if (tCapturing) return nullptr;
  tCapturing = true;
  util::IQKStackTrace *trace = nullptr;
  try {
    trace = util::IQKStackTrace::Create(skip).Detach();
  } catch (...) {
  }
  tCapturing = false;
  return trace;
}

}  // namespace

// IQKStackTrace::Create leaves out its caller, CaptureTrace; the constructor
// asks for one more frame to be left out, so the trace starts where the
// exception was made.
QKException::QKException(data::IQKString *message)
    : message_(CopyOf(message)), trace_(CaptureTrace(1)) {}

QKException::QKException(data::IQKString *message, int skip)
    : message_(CopyOf(message)), trace_(CaptureTrace(skip + 2)) {}

QKException::QKException(const QKException &other)
    : IQKException(other),
      message_(IQKType::Retain(other.message_)),
      trace_(IQKType::Retain(other.trace_)) {}

QKException::QKException(QKException &&other) noexcept
    : IQKException(std::move(other)),
      message_(std::exchange(other.message_, nullptr)),
      trace_(std::exchange(other.trace_, nullptr)) {}

QKException &QKException::operator=(const QKException &other) {
  if (this != &other) {
    IQKType::Retain(other.message_);
    IQKType::Retain(other.trace_);
    IQKType::Release(trace_);
    IQKType::Release(message_);
    message_ = other.message_;
    trace_ = other.trace_;
  }
  return *this;
}

QKException &QKException::operator=(QKException &&other) noexcept {
  std::swap(message_, other.message_);
  std::swap(trace_, other.trace_);
  return *this;
}

QKException::~QKException() {
  IQKType::Release(trace_);
  IQKType::Release(message_);
}

data::IQKString *QKException::What() {
  return message_ ? message_ : IQKException::What();
}

util::IQKStackTrace *QKException::Trace() {
  return trace_;
}

}  // namespace base
}  // namespace qkfoundation
