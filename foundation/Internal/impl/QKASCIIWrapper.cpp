#include "impl/QKASCIIWrapper.h"

#include <climits>
#include <cstring>

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKEncoding.h"

namespace qkfoundation {
namespace impl {

using base::QKAssert;

namespace {

int TextLength(const char *text) {
  QKAssert::CheckNotNull(text);
  const std::size_t length = std::strlen(text);
  if (length > INT_MAX) base::QKOutOfMemory::Throw();
  return static_cast<int>(length);
}

}  // namespace

QKASCIIWrapper::QKASCIIWrapper(const char *text) : QKASCIIWrapper(text, TextLength(text)) {}

QKASCIIWrapper::QKASCIIWrapper(const char *text, int length) : text_(text), length_(length) {}

bool QKASCIIWrapper::Equals(IQKType *other) {
  if (other == this) return true;
  if (auto *ascii = dynamic_cast<QKASCIIWrapper *>(other)) {
    return ascii->length_ == length_ &&
           std::memcmp(ascii->text_, text_, static_cast<std::size_t>(length_)) == 0;
  }
  return IQKString::Equals(other);
}

unsigned short QKASCIIWrapper::Get(int index) {
  QKAssert::CheckIndex(index, static_cast<unsigned long>(length_));
  return static_cast<unsigned char>(text_[index]);
}

void QKASCIIWrapper::Get(unsigned short *dst, util::QKRange range) {
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  QKAssert::CheckBlock(static_cast<long>(range.length), dst);
  const auto *bytes = reinterpret_cast<const unsigned char *>(text_) + range.location;
  for (uint64_t i = 0; i < range.length; ++i) dst[i] = bytes[i];
}

std::size_t QKASCIIWrapper::GetBytes(util::QKRange range, data::IQKEncoding *encoding, char loss,
                                     char *dst, std::size_t capacity, std::size_t &written) {
  QKAssert::CheckNotNull(encoding);
  if (!encoding->IsASCIISuperset()) {
    return IQKString::GetBytes(range, encoding, loss, dst, capacity, written);
  }
  QKAssert::CheckRange(range, static_cast<unsigned long>(length_));
  if (capacity != 0) QKAssert::CheckBlock(static_cast<long>(capacity), dst);
  std::size_t count = range.length;
  if (dst) {
    if (capacity < count) count = capacity;
    std::memcpy(dst, text_ + range.location, count);
  }
  written = count;
  return count;
}

const char *QKASCIIWrapper::CString(data::IQKEncoding *encoding) {
  QKAssert::CheckNotNull(encoding);
  if (encoding->IsASCIISuperset()) return text_;
  return IQKString::CString(encoding);
}

}  // namespace impl
}  // namespace qkfoundation
