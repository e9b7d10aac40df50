// Holds the foundation's string shortcuts to the steps they replace, on the
// same input, and aborts on the first difference:
// - a string that keeps its UTF-8 bytes (QKUTF8String) against the string
//   decoded from them: failure, units, equality both ways, hash, C strings
//   and byte copies in several encodings;
// - the one-pass UTF-8 form a string is written with against the two passes
//   (convert, and when it does not fit, count and convert again), for both
//   of those strings and for a string of units read from the input;
// - the serializer's string value: written from either string and read back
//   straight into a kept string, against the decoded bytes;
// - UTF-8 encoding with its runs of 7-bit units against one code point at a
//   time, at every capacity the input picks.
// The input is read whole as UTF-8 bytes, and as little-endian UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/MemoryChannel.h"
#include "base/IQKAutoReleasePool.h"
#include "base/IQKException.h"
#include "base/QKRef.h"
#include "data/IQKEncoding.h"
#include "data/IQKString.h"
#include "impl/QKUTF8Form.h"
#include "impl/QKUTF8String.h"
#include "impl/UTF8Encoding.h"
#include "io/IQKSerializer.h"
#include "io/Serializer.h"

namespace {

using kestro_test::MemoryChannel;
using namespace qkfoundation;
using base::QKRef;
using data::IQKEncoding;
using data::IQKString;
using impl::QKUTF8Form;
using util::QKRange;

constexpr std::size_t kLimit = io::Serializer::kMaxPayload;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::u16string UnitsOf(IQKString *s) {
  std::u16string units(static_cast<std::size_t>(s->Length()), u'\0');
  s->Get(reinterpret_cast<unsigned short *>(&units[0]));
  return units;
}

std::string FormOf(IQKString *s, QKUTF8Form::Passes passes) {
  const QKUTF8Form form(s, kLimit, passes);
  for (std::size_t i = form.Length(); i < form.PaddedLength(); ++i) Check(form.Bytes()[i] == 0);
  return std::string(form.Bytes(), form.PaddedLength());
}

// The C string of an encoding, or a mark that it failed.
std::string CStringOf(IQKString *s, IQKEncoding *encoding) {
  try {
    return std::string("ok:") + s->CString(encoding);
  } catch (base::IQKException &) {
    return "failed";
  }
}

// What GetBytes gives for a range and capacity.
std::string BytesOf(IQKString *s, QKRange range, IQKEncoding *encoding, char loss,
                    std::size_t capacity) {
  std::vector<char> out(capacity + 1, 'x');
  std::size_t written = 0;
  const std::size_t units =
      s->GetBytes(range, encoding, loss, capacity ? out.data() : nullptr, capacity, written);
  return std::to_string(units) + "/" + std::to_string(written) + ":" +
         std::string(out.data(), capacity);
}

void CompareStrings(IQKString *kept, IQKString *decoded, const uint8_t *data, size_t size) {
  Check(kept->Length() == decoded->Length());
  Check(UnitsOf(kept) == UnitsOf(decoded));
  Check(kept->Equals(decoded) && decoded->Equals(kept));
  Check(kept->Hash() == decoded->Hash());
  Check(std::strcmp(kept->UTF8String(), decoded->UTF8String()) == 0);
  IQKEncoding *const encodings[] = {IQKEncoding::UTF8(), IQKEncoding::ASCII(),
                                    IQKEncoding::ISO_Latin_1(), IQKEncoding::UTF16()};
  const uint64_t n = static_cast<uint64_t>(decoded->Length());
  const uint64_t cut = size ? data[0] % (n + 1) : 0;
  const std::size_t capacity = size > 1 ? data[1] : 0;
  for (IQKEncoding *encoding : encodings) {
    Check(CStringOf(kept, encoding) == CStringOf(decoded, encoding));
    for (const QKRange &range : {QKRange{0, n}, QKRange{cut, n - cut}, QKRange{0, cut}}) {
      for (std::size_t room : {std::size_t{0}, capacity, size * 3 + 4}) {
        for (char loss : {'\0', '?'}) {
          Check(BytesOf(kept, range, encoding, loss, room) ==
                BytesOf(decoded, range, encoding, loss, room));
        }
      }
    }
  }
  // Each written in one pass and in two: the same bytes.
  const std::string form = FormOf(decoded, QKUTF8Form::Passes::kTwo);
  Check(FormOf(kept, QKUTF8Form::Passes::kOne) == form);
  Check(FormOf(kept, QKUTF8Form::Passes::kTwo) == form);
  Check(FormOf(decoded, QKUTF8Form::Passes::kOne) == form);
}

// A string value through the serializer: written from either string, read
// back as a kept string equal to both.
void CompareOnTheWire(IQKString *kept, IQKString *decoded) {
  auto channel = MemoryChannel::Create();
  io::IQKSerializer *serializer = io::IQKSerializer::XW4Serializer(channel, channel);
  serializer->Serialize(kept);
  const MemoryChannel::Bytes fromKept = channel->output;
  channel->output.clear();
  serializer->Serialize(decoded);
  Check(channel->output == fromKept);
  channel->Reset(fromKept);
  IQKType *read = serializer->Deserialize();
  Check(decoded->Equals(read) && read->Equals(decoded));
  channel->output.clear();
  serializer->Serialize(read);
  Check(channel->output == fromKept);
}

void CompareUTF8(const uint8_t *data, size_t size) {
  const char *bytes = reinterpret_cast<const char *>(data);
  QKRef<IQKString> kept, decoded;
  bool keptFailed = false, decodedFailed = false;
  try {
    kept = impl::QKUTF8String::Create(bytes, size);
  } catch (base::IQKException &) {
    keptFailed = true;
  }
  try {
    decoded = IQKString::Create(bytes, size, IQKEncoding::UTF8());
  } catch (base::IQKException &) {
    decodedFailed = true;
  }
  Check(keptFailed == decodedFailed);
  if (keptFailed) return;
  CompareStrings(kept, decoded, data, size);
  CompareOnTheWire(kept, decoded);
}

void CompareUnits(const uint8_t *data, size_t size) {
  std::vector<uint16_t> units(size / 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  IQKString *s = IQKString::String(units.data(), units.size());
  Check(FormOf(s, QKUTF8Form::Passes::kOne) == FormOf(s, QKUTF8Form::Passes::kTwo));
  // Encoding at a capacity of the input's choosing, with and without a
  // destination.
  const std::size_t capacity = size ? data[size - 1] % (units.size() * 3 + 2) : 0;
  std::vector<uint8_t> fast(capacity + 1, 0xEE), slow(capacity + 1, 0xEE);
  std::size_t fastWritten = 0, slowWritten = 0;
  Check(IQKEncoding::UTF8()->Encode(units.data(), units.size(), 0, fast.data(), capacity,
                                    fastWritten) ==
        impl::UTF8::EncodeByCodePoint(units.data(), units.size(), slow.data(), capacity,
                                      slowWritten));
  Check(fastWritten == slowWritten && fast == slow);
  Check(IQKEncoding::UTF8()->Encode(units.data(), units.size(), 0, nullptr, capacity,
                                    fastWritten) ==
        impl::UTF8::EncodeByCodePoint(units.data(), units.size(), nullptr, capacity,
                                      slowWritten));
  Check(fastWritten == slowWritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  base::IQKAutoReleasePool *pool = base::IQKAutoReleasePool::Create();
  CompareUTF8(data, size);
  CompareUnits(data, size);
  pool->Dispose();
  return 0;
}
