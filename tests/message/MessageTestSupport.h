#ifndef KESTRO_TESTS_MESSAGE_MESSAGETESTSUPPORT_H
#define KESTRO_TESTS_MESSAGE_MESSAGETESTSUPPORT_H

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestro_test {

// Runs a size-then-copy pair with a heap buffer of exactly the reported size
// (so AddressSanitizer catches a copy that writes past it) and returns the
// text written before its NUL.
template <typename Copy>
std::string Written(unsigned long size, Copy copy) {
  std::vector<char> buffer(size, '\x7f');
  copy(buffer.data());
  const void *nul = std::memchr(buffer.data(), '\0', buffer.size());
  if (!nul) {
    ADD_FAILURE() << "no NUL within the reported size " << size;
    return std::string(buffer.begin(), buffer.end());
  }
  return std::string(buffer.data(),
                     static_cast<std::size_t>(static_cast<const char *>(nul) - buffer.data()));
}

// As Written, and the size must be exactly the written length plus the NUL.
template <typename Copy>
std::string Exact(unsigned long size, Copy copy) {
  const std::string text = Written(size, copy);
  EXPECT_EQ(size, text.size() + 1) << text;
  return text;
}

template <typename T>
std::string XmlOf(const T &object) {
  return Exact(object.GetXmlSize(), [&](char *out) { object.ToXml(out); });
}

template <typename T>
std::string DataOf(const T &object) {
  return Exact(object.GetDataSize(), [&](char *out) { object.GetData(out); });
}

}  // namespace kestro_test

// The text of a Get<Name>Size / Get<Name> pair, e.g. KESTRO_TEXT(endPoint, GetAppId).
#define KESTRO_TEXT(object, Getter) \
  ::kestro_test::Exact((object).Getter##Size(), [&](char *out_) { (object).Getter(out_); })

#endif  // KESTRO_TESTS_MESSAGE_MESSAGETESTSUPPORT_H
