#include "data/MutableString.h"

#include "base/QKAssert.h"

namespace qkfoundation {
namespace data {

unsigned short MutableString::Get(int index) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(builder_.Length()));
  return builder_.Units()[index];
}

IQKMutableString &MutableString::Append(const char *bytes, std::size_t count,
                                        IQKEncoding *encoding) {
  builder_.Append(bytes, count, encoding);
  return *this;
}

IQKMutableString &MutableString::AppendFormat(const char *format, base::QKVaList args) {
  builder_.AppendFormat(format, args);
  return *this;
}

IQKMutableString &MutableString::Insert(int at, IQKString *s, util::QKRange range) {
  builder_.Insert(at, s, range);
  return *this;
}

IQKMutableString &MutableString::Insert(int at, const unsigned short *units, std::size_t count) {
  builder_.Insert(at, units, count);
  return *this;
}

IQKMutableString &MutableString::Delete(util::QKRange range) {
  builder_.Delete(range);
  return *this;
}

IQKMutableString &MutableString::Clear() {
  builder_.SetLength(0);
  return *this;
}

IQKMutableString &MutableString::TrimWhitespace() {
  builder_.TrimWhitespace();
  return *this;
}

IQKMutableString &MutableString::Replace(util::QKRange range, IQKString *s) {
  builder_.Replace(range, s);
  return *this;
}

base::QKRef<IQKString> MutableString::CreateImmutable() {
  return builder_.CreateString(builder_.Length());
}

}  // namespace data
}  // namespace qkfoundation
