#include "impl/QKLiteral.h"

#include <cstring>
#include <exception>

#include "data/QKStringHash.h"
#include "data/QKStringLiteral.h"
#include "impl/QKProtector.h"

namespace qkfoundation {
namespace impl {
namespace {

// Constant-initialised: usable by any static initialiser, whatever the order.
QKLiteralCache gLiteralCache;

}  // namespace

QKLiteral::~QKLiteral() = default;

QKLiteralCache &QKLiteralCache::Instance() {
  return gLiteralCache;
}

data::IQKString *QKLiteralCache::MakeLiteral(const char *text, std::size_t length) {
  const int32_t length32 = static_cast<int32_t>(length);
  // Hashed outside the lock; the bytes are the units.
  const uint32_t hash =
      data::QKStringHash::Of(reinterpret_cast<const unsigned char *>(text), length32);
  lock_.Lock();
  int slot = static_cast<int>(hash % kSlots);
  while (QKLiteral *literal = literals_[slot]) {
    if (literal->Length() == length32 && std::memcmp(literal->Text(), text, length + 1) == 0) {
      lock_.Unlock();
      return literal;
    }
    slot = (slot + 1) % kSlots;
  }
  return Add(slot, text, length);
}

data::IQKString *QKLiteralCache::Add(int slot, const char *text, std::size_t length) {
  const int32_t count = count_.load(std::memory_order_relaxed);
  if (count >= kMaxLiterals) {
    // Past the limit only while the process is already ending, and never the
    // last free slot, which ends every probe.
    const bool ending = overrun_.exchange(true);
    if (!ending || count >= kSlots - 1) {
      // Released first: the fatal line may intern the texts it logs.
      lock_.Unlock();
      if (ending) std::terminate();
      QKProtector::Terminate(
          "qkfoundation::data::IQKString *qkfoundation::impl::QKLiteralCache::Add("
          "qkfoundation::impl::QKLiteral *, const char *, size_t)",
          "Literal Cache overrun!");
    }
  }
  QKLiteral *literal =
      base::QKMakeImmortal<QKLiteral>(slots_[slot].storage, text, static_cast<int>(length));
  literals_[slot] = literal;
  count_.store(count + 1, std::memory_order_relaxed);
  lock_.Unlock();
  return literal;
}

}  // namespace impl

namespace data {

IQKString *QKStringMakeLiteral(const char *text, std::size_t length) {
  return impl::QKLiteralCache::Instance().MakeLiteral(text, length);
}

int QKStringLiteralCount() {
  return impl::QKLiteralCache::Instance().Count();
}

}  // namespace data
}  // namespace qkfoundation
