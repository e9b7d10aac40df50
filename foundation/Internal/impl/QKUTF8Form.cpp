#include "impl/QKUTF8Form.h"

#include <cstring>
#include <typeinfo>

#include "base/IQKException.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "impl/QKUTF8String.h"

namespace qkfoundation {
namespace impl {

using base::QKMalloc;
using util::QKRange;

namespace {

// The replacement byte handed to the encoder; UTF-8 encodes every unit, so
// it is never written.
constexpr char kLoss = '?';

}  // namespace

QKUTF8Form::QKUTF8Form(data::IQKString *s, std::size_t limit, Passes passes) {
  base::QKAssert::CheckNotNull(s);
  if (typeid(*s) == typeid(QKUTF8String) && passes == Passes::kOne) {
    auto *kept = static_cast<QKUTF8String *>(s);
    length_ = static_cast<std::size_t>(kept->ByteLength());
    if (length_ > limit) base::QKOutOfMemory::Throw();
    bytes_ = kept->Bytes();  // already followed by zero bytes
    return;
  }
  // A constructor that throws runs no destructor.
  try {
    if (passes == Passes::kTwo) {
      InTwoPasses(s, limit);
    } else {
      InOnePass(s, limit);
    }
  } catch (...) {
    QKMalloc::Free(heap_);
    throw;
  }
}

QKUTF8Form::~QKUTF8Form() {
  QKMalloc::Free(heap_);
}

void QKUTF8Form::Pad(char *bytes, std::size_t limit) {
  if (length_ > limit) base::QKOutOfMemory::Throw();
  std::memset(bytes + length_, 0, PaddedLength() - length_);
  bytes_ = bytes;
}

void QKUTF8Form::InOnePass(data::IQKString *s, std::size_t limit) {
  data::IQKEncoding *utf8 = data::IQKEncoding::UTF8();
  const std::size_t units = static_cast<std::size_t>(s->Length());
  // Every unit takes at least one byte.
  if (units > limit) base::QKOutOfMemory::Throw();
  std::size_t consumed = 0;
  std::size_t written = 0;
  if (units <= kStackBytes) {
    consumed = s->GetBytes(QKRange{0, units}, utf8, kLoss, stack_, kStackBytes, written);
    if (consumed == units) {
      length_ = written;
      Pad(stack_, limit);
      return;
    }
  }
  // A byte for each unit left; the 4 spare bytes take the padding.
  std::size_t capacity = written + (units - consumed);
  heap_ = static_cast<char *>(QKMalloc::Malloc(capacity + 4));
  std::memcpy(heap_, stack_, written);
  for (int step = 0; step < 2 && consumed < units; ++step) {
    if (step == 1) {
      // A character of two or more bytes: three for each unit still left is
      // enough for any (a pair of units takes four).
      capacity = written + 3 * (units - consumed);
      heap_ = static_cast<char *>(QKMalloc::Realloc(heap_, capacity + 4));
    }
    std::size_t bytes = 0;
    consumed += s->GetBytes(QKRange{consumed, units - consumed}, utf8, kLoss, heap_ + written,
                            capacity - written, bytes);
    written += bytes;
  }
  if (consumed < units) base::IQKException::Throw("QKUTF8Form: %d units left", static_cast<int>(units - consumed));
  length_ = written;
  Pad(heap_, limit);
}

void QKUTF8Form::InTwoPasses(data::IQKString *s, std::size_t limit) {
  data::IQKEncoding *utf8 = data::IQKEncoding::UTF8();
  const QKRange all{0, static_cast<uint64_t>(s->Length())};
  std::size_t written = 0;
  const std::size_t consumed = s->GetBytes(all, utf8, kLoss, stack_, kStackBytes, written);
  if (consumed == all.length) {
    length_ = written;
    Pad(stack_, limit);
    return;
  }
  std::size_t needed = 0;
  s->GetBytes(all, utf8, kLoss, nullptr, 0, needed);
  if (needed > limit) base::QKOutOfMemory::Throw();
  const std::size_t padded = (needed + 3) & ~static_cast<std::size_t>(3);
  const std::size_t capacity = (padded + kStackBytes - 1) / kStackBytes * kStackBytes;
  heap_ = static_cast<char *>(QKMalloc::Malloc(capacity));
  s->GetBytes(all, utf8, kLoss, heap_, capacity, written);
  length_ = written;
  Pad(heap_, limit);
}

}  // namespace impl
}  // namespace qkfoundation
