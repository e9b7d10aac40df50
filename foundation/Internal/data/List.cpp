#include "data/List.h"

#include <cstring>

#include "base/QKAssert.h"

namespace qkfoundation {
namespace data {

List *List::New(int n, IQKType *const *items) {
  List *list = Allocate(n);
  IQKType **elements = list->Elements();
  for (int i = 0; i < n; ++i) elements[i] = IQKType::Retain(items[i]);
  return list;
}

List *List::Allocate(int n) {
  return new (static_cast<std::size_t>(n) * sizeof(IQKType *), base::zerofill) List(n);
}

List::~List() {
  IQKType **elements = Elements();
  for (int i = 0; i < count_; ++i) IQKType::Release(elements[i]);
}

IQKType **List::Elements() {
  return reinterpret_cast<IQKType **>(reinterpret_cast<unsigned char *>(this) + sizeof(List));
}

void List::RetainElements() {
  IQKType **elements = Elements();
  for (int i = 0; i < count_; ++i) IQKType::Retain(elements[i]);
}

IQKList *List::Copy() {
  return IQKType::Retain(this);
}

int List::Count() {
  return count_;
}

IQKType *List::Get(int index) {
  base::QKAssert::CheckIndex(index, static_cast<unsigned long>(count_));
  return Elements()[index];
}

void List::Get(IQKType **out, util::QKRange range) {
  base::QKAssert::CheckRange(range, static_cast<unsigned long>(count_));
  if (range.length == 0) return;
  base::QKAssert::CheckNotNull(out);
  std::memcpy(out, Elements() + range.location, range.length * sizeof(IQKType *));
}

}  // namespace data
}  // namespace qkfoundation
