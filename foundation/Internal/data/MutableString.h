#pragma once

#include "data/IQKMutableString.h"
#include "impl/UTF16Builder.h"

namespace qkfoundation {
namespace data {

// The one editable string: a string object around a UTF-16 builder with 255
// units inline.
class MutableString : public IQKMutableString {
 public:
  MutableString() = default;

  int Length() override { return builder_.Length(); }
  unsigned short Get(int index) override;
  using IQKString::Get;
  // The builder's buffer with a NUL after the last unit (valid until the
  // next edit).
  const unsigned short *CharactersPtr() override { return builder_.TerminatedUnits(); }
  const unsigned short *CharactersPtrNoCopy() override { return builder_.TerminatedUnits(); }

  IQKMutableString &Append(const char *bytes, std::size_t count, IQKEncoding *encoding) override;
  IQKMutableString &AppendFormat(const char *format, base::QKVaList args) override;
  IQKMutableString &Insert(int at, IQKString *s, util::QKRange range) override;
  IQKMutableString &Insert(int at, const unsigned short *units, std::size_t count) override;
  IQKMutableString &Delete(util::QKRange range) override;
  IQKMutableString &Clear() override;
  IQKMutableString &TrimWhitespace() override;
  IQKMutableString &Replace(util::QKRange range, IQKString *s) override;
  base::QKRef<IQKString> CreateImmutable() override;
  using IQKMutableString::Append;
  using IQKMutableString::AppendFormat;
  using IQKMutableString::Insert;

  impl::UTF16Builder &Builder() { return builder_; }

 private:
  impl::UTF16BuilderT<255> builder_;
};

}  // namespace data
}  // namespace qkfoundation
