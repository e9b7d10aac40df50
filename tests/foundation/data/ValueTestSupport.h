#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PoolTest.h"
#include "base/IQKException.h"
#include "base/IQKType.h"
#include "data/IQKString.h"

namespace qkfoundation {
namespace valuetest {

using testsupport::PoolTest;

// The object's description as UTF-8.
inline std::string Described(IQKType *object) {
  return object->ToString()->UTF8String();
}

// The description without the leading "<class address>".
inline std::string DescribedAfterAddress(IQKType *object) {
  const std::string text = Described(object);
  return text.substr(text.find('>') + 1);
}

// An autoreleased string of 7-bit text.
inline data::IQKString *Str(const char *text) {
  return data::IQKString::UTF8String(text);
}

inline std::string MessageOf(base::IQKException &e) {
  return e.What()->UTF8String();
}

// Runs `body` and returns the message of the exception of class E it throws
// (a failure when it throws nothing).
template <class E, class Body>
std::string ThrownMessage(Body body) {
  try {
    body();
  } catch (E &e) {
    return MessageOf(e);
  }
  ADD_FAILURE() << "no exception";
  return {};
}

// A key whose hash is fixed by the test; keys are equal when their ids are.
class FixedHashKey : public IQKType {
 public:
  FixedHashKey(uint32_t hash, int id) : hash_(hash), id_(id) {}

  bool Equals(IQKType *other) override {
    auto *key = dynamic_cast<FixedHashKey *>(other);
    return key && key->id_ == id_;
  }
  uint32_t Hash() override { return hash_; }
  int Id() const { return id_; }

 private:
  uint32_t hash_;
  int id_;
};

}  // namespace valuetest
}  // namespace qkfoundation
