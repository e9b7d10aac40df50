#include "data/UTF16Factory.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKMalloc.h"
#include "data/UTF16String.h"

namespace qkfoundation {
namespace data {
namespace {

// Releases a half-built string when filling it throws.
class ReleaseOnThrow {
 public:
  explicit ReleaseOnThrow(IQKType *object) : object_(object) {}
  ~ReleaseOnThrow() { IQKType::Release(object_); }
  void Keep() { object_ = nullptr; }

 private:
  IQKType *object_;
};

// A new string of `length` units whose text the caller fills.
UTF16String *NewString(std::size_t length) {
  if (length > INT_MAX) base::QKOutOfMemory::Throw();
  void *block = base::QKMalloc::Malloc(UTF16Factory::BlockBytes(length));
  return UTF16Factory::PutHeader(block, static_cast<int>(length));
}

}  // namespace

std::size_t UTF16Factory::BlockBytes(std::size_t length) {
  // A 32-bit length, and a block size that neither wraps nor is smaller than
  // the object (an empty string needs all of its 24 bytes).
  if (length > INT_MAX) base::QKOutOfMemory::Throw();
  const std::size_t bytes = kHeaderBytes + (length + 1) * sizeof(unsigned short);
  return bytes < sizeof(UTF16String) ? sizeof(UTF16String) : bytes;
}

UTF16String *UTF16Factory::PutHeader(void *block, int length) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // The header fields must end where the units begin: they sit in IQKType's
  // tail padding.
  static_assert(offsetof(UTF16Base, hash_) + sizeof(UTF16Base::hash_) <= kHeaderBytes,
                "string header does not fit in front of the units");
#pragma GCC diagnostic pop
  // The first two units share bytes with the object's own (padded) storage,
  // which the compiler may treat as dead before the constructor runs: carry
  // them over the construction.
  unsigned short head[2] = {0, 0};
  const std::size_t headUnits = length < 2 ? static_cast<std::size_t>(length) : 2;
  char *units = static_cast<char *>(block) + kHeaderBytes;
  std::memcpy(head, units, headUnits * sizeof(unsigned short));
  UTF16String *string = new (block, base::mallocblock) UTF16String(length);
  unsigned short *text = string->Text();
  std::memcpy(text, head, headUnits * sizeof(unsigned short));
  text[length] = 0;
  return string;
}

UTF16String *UTF16Factory::Create(const unsigned short *text, int length) {
  base::QKAssert::CheckBlock(length, text);
  UTF16String *string = NewString(static_cast<std::size_t>(length));
  if (length) std::memcpy(string->Text(), text, static_cast<std::size_t>(length) * 2);
  return string;
}

UTF16String *UTF16Factory::CreateFromAscii(const char *text, int length) {
  base::QKAssert::CheckBlock(length, text);
  UTF16String *string = NewString(static_cast<std::size_t>(length));
  unsigned short *units = string->Text();
  for (int i = 0; i < length; ++i) units[i] = static_cast<unsigned char>(text[i]);
  return string;
}

UTF16String *UTF16Factory::Create(IQKString *source, util::QKRange range) {
  base::QKAssert::CheckNotNull(source);
  // Checked before allocating, so a bad range never asks for a huge block.
  base::QKAssert::CheckRange(range, static_cast<unsigned long>(source->Length()));
  UTF16String *string = NewString(range.length);
  ReleaseOnThrow guard(string);
  source->Get(string->Text(), range);
  guard.Keep();
  return string;
}

UTF16String *UTF16Factory::Create(IQKString *first, IQKString *second) {
  base::QKAssert::CheckNotNull(first);
  base::QKAssert::CheckNotNull(second);
  const std::size_t firstLength = static_cast<std::size_t>(first->Length());
  const std::size_t secondLength = static_cast<std::size_t>(second->Length());
  UTF16String *string = NewString(firstLength + secondLength);
  ReleaseOnThrow guard(string);
  first->Get(string->Text(), util::QKRange{0, firstLength});
  second->Get(string->Text() + firstLength, util::QKRange{0, secondLength});
  guard.Keep();
  return string;
}

UTF16Wrapper *UTF16Factory::CreateWrapper(const unsigned short *text, int length,
                                          base::IQKAllocator *allocator) {
  base::QKAssert::CheckBlock(length, text);
  return new UTF16Wrapper(text, length, allocator);
}

}  // namespace data
}  // namespace qkfoundation
