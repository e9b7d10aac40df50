#pragma once

#include <string>
#include <vector>

namespace qkfoundation {
namespace testsupport {

// The text behind one of the exported classes' size-then-copy pairs
// (GetAppIdSize and GetAppId, GetXmlSize and ToXml, ...): a buffer of the
// size the first gives, filled by the second, up to its terminating NUL.
template <class T>
std::string TextOf(const T &object, unsigned long (T::*size)() const,
                   void (T::*copy)(char *) const) {
  std::vector<char> buffer((object.*size)());
  (object.*copy)(buffer.data());
  return std::string(buffer.data());
}

}  // namespace testsupport
}  // namespace qkfoundation
