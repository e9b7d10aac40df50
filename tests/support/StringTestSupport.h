#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PoolTest.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace stringtest {

// Each test runs inside its own autorelease pool.
using PoolTest = testsupport::PoolTest;

inline const unsigned short *Units(const std::u16string &text) {
  return reinterpret_cast<const unsigned short *>(text.c_str());
}

// An autoreleased UTF16String of the text.
inline data::IQKString *Str(const std::u16string &text) {
  return data::IQKString::String(Units(text), text.size());
}

// All units of a string, whatever its kind.
inline std::u16string UnitsOf(data::IQKString *s) {
  std::u16string units(static_cast<std::size_t>(s->Length()), u'\0');
  s->Get(reinterpret_cast<unsigned short *>(&units[0]));
  return units;
}

// A copy of the text that lives for the rest of the process, as literals and
// ASCII wrappers require; asking again for the same text gives the same copy.
inline const char *Persistent(const std::string &text) {
  static std::set<std::string> texts;
  return texts.insert(text).first->c_str();
}

// A 7-bit text as UTF-16.
inline std::u16string Widen(const std::string &text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace stringtest
}  // namespace qkfoundation
