#include "base/AutoReleasePool.h"

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "base/IQKType.h"
#include "data/IQKString.h"
#include "impl/QKProtector.h"
#include "impl/UTF16Builder.h"
#include "util/QKDebug.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace base {
namespace {

const char kAutoReleaseWhere[] = "qkfoundation::IQKType *qkfoundation::IQKType::AutoRelease()";

// Set while this thread writes the "no pool" line, so that nothing the log
// does can come back here.
thread_local bool tReportingNoPool = false;

// Best effort: the line's own failure (standard error closed, no memory)
// must not end the host, and nothing here is autoreleased.
void ReportNoPool(IQKType *object) noexcept {
  if (tReportingNoPool) return;
  tReportingNoPool = true;
  try {
    impl::UTF16BuilderT<255> line;
    line.AppendFormat("*** IQKAutoReleasePool: Object %p of class ", static_cast<void *>(object));
    util::QKDebug::TypeName(typeid(*object), line);
    line.AppendAscii(" autoreleased with no pool in place - just leaking");
    QKRef<data::IQKString> message = line.CreateString(line.Length());
    util::QKLog::Log(util::IQKLog::ERROR, message.Get());
  } catch (...) {
  }
  tReportingNoPool = false;
}

}  // namespace

void *AutoReleasePool::operator new(std::size_t size) {
  thread::TLS *tls = thread::TLS::Get();
  for (void *&kept : tls->poolStorage) {
    if (void *block = kept) {
      kept = nullptr;
      return block;
    }
  }
  if (void *block = std::malloc(size)) return block;
  throw std::bad_alloc();
}

void AutoReleasePool::operator delete(void *block) noexcept {
  // Pools are deleted on their own thread, whose record exists.
  thread::TLS *tls = nullptr;
  try {
    tls = thread::TLS::Get();
  } catch (...) {
  }
  if (tls) {
    for (void *&kept : tls->poolStorage) {
      if (!kept) {
        kept = block;
        return;
      }
    }
  }
  std::free(block);
}

AutoReleasePool::AutoReleasePool(AutoReleasePool *parent) : block_(&first_), parent_(parent) {
  first_.older = nullptr;
}

AutoReleasePool::~AutoReleasePool() {
  thread::TLS *tls = thread::TLS::Get();
  Drain(tls);
  Reset();
  tls->pool = parent_;
}

void AutoReleasePool::Dispose() {
  if (parent_) {
    delete this;
    return;
  }
  // The bottom pool stays installed, idle, for the next Create.
  Drain(thread::TLS::Get());
  Reset();
  active_ = false;
}

void AutoReleasePool::TlsFinalize() {
  AutoReleasePool *bottom = this;
  while (bottom->parent_) bottom = bottom->parent_;
  delete bottom;
}

AutoReleasePool *AutoReleasePool::Current(thread::TLS *tls) {
  return static_cast<AutoReleasePool *>(tls->pool);
}

void AutoReleasePool::AutoRelease(IQKType *object) noexcept {
  impl::QKProtector::Protect(kAutoReleaseWhere, [object] {
    AutoReleasePool *pool = Current(thread::TLS::Get());
    if (pool) {
      pool->Add(object);
    } else {
      ReportNoPool(object);
    }
  });
}

void AutoReleasePool::Add(IQKType *object) {
  if (!block_) {
    object->Release();
    return;
  }
  if (fill_ == kSlotsPerBlock) {
    Block *block = new Block;
    block->older = block_;
    block_ = block;
    fill_ = 0;
  }
  block_->slots[fill_++] = object;
  ++count_;
}

int32_t AutoReleasePool::Depth() const {
  int32_t depth = 1;
  for (const AutoReleasePool *pool = parent_; pool; pool = pool->parent_) ++depth;
  return depth;
}

void AutoReleasePool::Traverse(IVisitor &visitor) const {
  int count = fill_;
  for (const Block *block = block_; block; block = block->older, count = kSlotsPerBlock) {
    for (int slot = 0; slot < count; ++slot) {
      if (!visitor.Accept(block->slots[slot])) return;
    }
  }
}

void AutoReleasePool::Drain(thread::TLS *tls) {
  Block *block = block_;
  int count = fill_;
  block_ = nullptr;
  PopAbove(tls);
  // Newest block first, each block's objects oldest first.
  while (block) {
    for (int slot = 0; slot < count; ++slot) block->slots[slot]->Release();
    Block *older = block->older;
    if (block != &first_) delete block;
    block = older;
    count = kSlotsPerBlock;
  }
}

void AutoReleasePool::Reset() {
  count_ = 0;
  fill_ = 0;
  first_.older = nullptr;
  block_ = &first_;
}

void AutoReleasePool::PopAbove(thread::TLS *tls) {
  // Only pools of this thread's stack above this one are ours to end.
  bool stacked = false;
  for (AutoReleasePool *pool = Current(tls); pool; pool = pool->parent_) {
    if (pool == this) {
      stacked = true;
      break;
    }
  }
  if (!stacked) return;
  while (Current(tls) != this) delete Current(tls);
}

}  // namespace base
}  // namespace qkfoundation
