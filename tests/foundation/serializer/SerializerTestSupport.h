#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "MemoryChannel.h"
#include "base/IQKAutoReleasePool.h"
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

// "00000001 0000012C" to bytes; blanks are ignored.
inline MemoryChannel::Bytes FromHex(const std::string &hex) {
  MemoryChannel::Bytes bytes;
  std::string digits;
  for (char c : hex) {
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Bytes to upper-case hex, a blank after every 4 bytes (as FromHex reads).
inline std::string ToHex(const MemoryChannel::Bytes &bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i && i % 4 == 0) hex += ' ';
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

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
class SerializerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = qkfoundation::base::IQKAutoReleasePool::Create();
    channel_ = MemoryChannel::Create();
    serializer_ = qkfoundation::io::IQKSerializer::XW4Serializer(channel_, channel_);
  }
  void TearDown() override { pool_->Dispose(); }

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
    try {
      Read(bytes);
    } catch (Exception &e) {
      return Text(e.What());
    } catch (qkfoundation::base::IQKException &e) {
      ADD_FAILURE() << "unexpected " << Text(e.ClassName()) << ": " << Text(e.What());
      return "";
    }
    ADD_FAILURE() << "no exception";
    return "";
  }

  qkfoundation::base::IQKAutoReleasePool *pool_ = nullptr;
  qkfoundation::base::QKRef<MemoryChannel> channel_;
  qkfoundation::io::IQKSerializer *serializer_ = nullptr;
};

}  // namespace kestro_test
