/*
 * Implements counting, identity and description for counted objects. Retain, Release and
 * AutoRelease first test for the immortal mark and leave such objects alone. ToString collects
 * whatever the virtual Describe writes, so a subclass changes its text by overriding Describe.
 */
#include "base/IQKType.h"

#include <typeinfo>

#include "base/AutoReleasePool.h"
#include "data/IQKString.h"
#include "data/IQKStringAppender.h"
#include "data/QKStringLiteral.h"
#include "impl/QKAtomic.h"
#include "impl/UTF16Builder.h"
#include "util/QKDebug.h"

namespace qkfoundation {

IQKType::~IQKType() = default;

bool IQKType::Equals(IQKType *other) {
  return other == this;
}

uint32_t IQKType::Hash() {
  const auto address = reinterpret_cast<uintptr_t>(this);
  // Widened before the shift because shifting a 32-bit address by 32 is undefined. For
  // 0x7f0012345678 the halves 0x12345678 and 0x7f00 give 0x12342978.
  return static_cast<uint32_t>(address) ^ static_cast<uint32_t>(uint64_t(address) >> 32);
}

void IQKType::Describe(data::IQKStringAppender &out) {
  out.AppendFormat("<%& %#p>", this, static_cast<void *>(this));
}

IQKType *IQKType::Retain() {
  if (!IsImmortal()) impl::QKAtomicIncrement32Barrier(count_);
  return this;
}

void IQKType::Release() {
  // Without this test the decrement would wrap INT32_MIN to INT32_MAX, and the object would no
  // longer count as immortal.
  if (IsImmortal()) return;
  if (impl::QKAtomicDecrement32Barrier(count_) < 1) delete this;
}

IQKType *IQKType::AutoRelease() {
  if (!IsImmortal()) base::AutoReleasePool::AutoRelease(this);
  return this;
}

int32_t IQKType::RetainCount() const {
  const int32_t count = count_.load(std::memory_order_seq_cst);
  return count < 0 ? kImmortalRetainCount : count;
}

data::IQKString *IQKType::ClassName() {
  return util::QKDebug::TypeName(typeid(*this));
}

data::IQKString *IQKType::ClassName(IQKType *object) {
  if (!object) return QK_LITERAL("<nullptr>");
  return object->ClassName();
}

data::IQKString *IQKType::ToString() {
  impl::UTF16BuilderT<255> builder;
  Describe(builder);
  return builder.ToString(builder.Length());
}

}  // namespace qkfoundation
