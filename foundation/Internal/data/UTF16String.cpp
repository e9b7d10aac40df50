#include "data/UTF16String.h"

#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "data/UTF16Factory.h"

namespace qkfoundation {
namespace data {

uint32_t UTF16Base::Hash() {
  uint32_t hash = hash_.load(std::memory_order_relaxed);
  if (hash == 0) {
    hash = IQKString::Hash();
    hash_.store(hash, std::memory_order_relaxed);
  }
  return hash;
}

UTF16Base *UTF16Base::Copy() {
  Retain();
  return this;
}

unsigned short UTF16Base::Get(int index) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(length_));
  return CharactersPtr()[index];
}

unsigned short *UTF16String::Text() {
  return reinterpret_cast<unsigned short *>(reinterpret_cast<char *>(this) +
                                            UTF16Factory::kHeaderBytes);
}

UTF16Wrapper::UTF16Wrapper(const unsigned short *text, int length, base::IQKAllocator *allocator)
    : UTF16Base(length), text_(text), allocator_(IQKType::Retain(allocator)) {}

UTF16Wrapper::~UTF16Wrapper() {
  if (allocator_) {
    allocator_->Deallocate(const_cast<unsigned short *>(text_));
    allocator_->Release();
  }
}

}  // namespace data
}  // namespace qkfoundation
