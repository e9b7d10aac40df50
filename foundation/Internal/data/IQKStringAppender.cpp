#include "data/IQKStringAppender.h"

#include <cstring>

#include "base/QKAssert.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace data {

using base::QKAssert;

IQKStringAppender::~IQKStringAppender() = default;

void IQKStringAppender::AppendAscii(const char *text, std::size_t count) {
  Append(text, count, IQKEncoding::ASCII());
}

void IQKStringAppender::Append(const char *s, IQKEncoding *encoding) {
  QKAssert::CheckNotNull(s);
  Append(s, std::strlen(s), encoding);
}

void IQKStringAppender::AppendAscii(const char *s) {
  QKAssert::CheckNotNull(s);
  AppendAscii(s, std::strlen(s));
}

void IQKStringAppender::Append(IQKString *s) {
  QKAssert::CheckNotNull(s);
  Append(s, util::QKRange{0, static_cast<uint64_t>(s->Length())});
}

void IQKStringAppender::Append(const unsigned short *s) {
  QKAssert::CheckNotNull(s);
  std::size_t count = 0;
  while (s[count]) ++count;
  Append(s, count);
}

}  // namespace data
}  // namespace qkfoundation
