#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "HexBytes.h"
#include "MemoryChannel.h"
#include "PoolTest.h"
#include "ThrownMessage.h"
#include "base/IQKException.h"
#include "data/IQKBool.h"
#include "data/IQKData.h"
#include "data/IQKDate.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKNull.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "io/IQKSerializer.h"

namespace kestro_test {

using qkfoundation::testsupport::FromHex;
using qkfoundation::testsupport::ToHex;

// Ends the argument lists of the list and map factories.
inline qkfoundation::IQKType *const kEnd = nullptr;

inline qkfoundation::data::IQKString *Str(const std::string &text) {
  return qkfoundation::data::IQKString::UTF8String(text.c_str());
}

inline std::string Text(qkfoundation::data::IQKString *string) {
  return string ? string->UTF8String() : "(null)";
}

// The wire kind a value reads back as, to tell an integer 1 from a double 1.0
// (which are Equals).
inline std::string Kind(qkfoundation::IQKType *value) {
  using namespace qkfoundation::data;
  if (dynamic_cast<IQKString *>(value)) return "string";
  if (dynamic_cast<IQKData *>(value)) return "data";
  if (auto *number = dynamic_cast<IQKNumber *>(value)) {
    return number->IsFloat() ? "double" : number->Is64Bit() ? "long" : "int";
  }
  if (dynamic_cast<IQKBool *>(value)) return "bool";
  if (dynamic_cast<IQKDate *>(value)) return "date";
  if (dynamic_cast<IQKList *>(value)) return "list";
  if (dynamic_cast<IQKMap *>(value)) return "map";
  if (dynamic_cast<IQKNull *>(value)) return "null";
  return "other";
}

// Each test runs inside its own autorelease pool, with one serializer over
// a memory channel for both directions.
class SerializerTest : public qkfoundation::testsupport::PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    channel_ = MemoryChannel::Create();
    serializer_ = qkfoundation::io::IQKSerializer::XW4Serializer(channel_, channel_);
  }

  MemoryChannel::Bytes Write(qkfoundation::IQKType *value) {
    channel_->output.clear();
    serializer_->Serialize(value);
    return channel_->output;
  }
  qkfoundation::IQKType *Read(const MemoryChannel::Bytes &bytes) {
    channel_->Reset(bytes);
    return serializer_->Deserialize();
  }
  // The message of the exception that reading `bytes` throws.
  template <class Exception>
  std::string ReadFailure(const MemoryChannel::Bytes &bytes) {
    return qkfoundation::testsupport::MessageOf<Exception>([&] { Read(bytes); });
  }

  qkfoundation::base::QKRef<MemoryChannel> channel_;
  qkfoundation::io::IQKSerializer *serializer_ = nullptr;
};

}  // namespace kestro_test
