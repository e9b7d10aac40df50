/*
 * Works on the pool that the calling thread's TLS points to. Create makes that pool usable, either
 * by waking an idle one or by putting a new one in its place. The queries and Dump go through
 * ActivePool, so an idle pool looks the same as no pool: Level and Count give 0, and walks visit
 * nothing.
 */
#include "base/IQKAutoReleasePool.h"

#include "base/AutoReleasePool.h"
#include "base/IQKAllocator.h"
#include "base/QKAssert.h"
#include "base/QKRef.h"
#include "data/IQKData.h"
#include "data/IQKString.h"
#include "impl/UTF16Builder.h"
#include "util/QKLog.h"

namespace qkfoundation {
namespace base {
namespace {

// The calling thread's pool when it is active, else null.
AutoReleasePool *ActivePool() {
  AutoReleasePool *pool = AutoReleasePool::Current(thread::TLS::Get());
  return pool && pool->IsActive() ? pool : nullptr;
}

}  // namespace

IQKAutoReleasePool::~IQKAutoReleasePool() = default;

IQKAutoReleasePool *IQKAutoReleasePool::Create() {
  thread::TLS *tls = thread::TLS::Get();
  AutoReleasePool *current = AutoReleasePool::Current(tls);
  // An inactive current pool is reused instead of nesting another one, so Create does not always
  // allocate.
  if (current && !current->IsActive()) {
    current->Reactivate();
    return current;
  }
  auto *pool = new AutoReleasePool(current);
  // Stored only after construction has succeeded: if the allocation throws, the thread keeps its
  // former pool.
  tls->pool = pool;
  return pool;
}

void *IQKAutoReleasePool::TempMemory(std::size_t size, IQKAllocator *allocator) {
  QKAssert::CheckNotNull(allocator);
  void *block = allocator->Allocate(size);
  // Until Wrap succeeds the block belongs to this function, so a throw has to hand it back to the
  // allocator before travelling on.
  try {
    data::IQKData::Wrap(block, size, allocator);
  } catch (...) {
    allocator->Deallocate(block);
    throw;
  }
  return block;
}

int32_t IQKAutoReleasePool::Level() {
  AutoReleasePool *pool = ActivePool();
  return pool ? pool->Depth() : 0;
}

int32_t IQKAutoReleasePool::Count() {
  AutoReleasePool *pool = ActivePool();
  return pool ? static_cast<int32_t>(pool->ObjectCount()) : 0;
}

void IQKAutoReleasePool::Traverse(IVisitor &visitor) {
  if (AutoReleasePool *pool = ActivePool()) pool->Traverse(visitor);
}

bool IQKAutoReleasePool::Contains(IQKType *object) {
  class Finder : public IVisitor {
   public:
    explicit Finder(IQKType *object) : object_(object) {}
    bool Accept(IQKType *candidate) override {
      // Overwritten for each candidate, so the walk has to stop at the first match; a later object
      // would reset it to false.
      found_ = candidate == object_;
      return !found_;
    }
    bool found_ = false;

   private:
    IQKType *object_;
  };
  if (!object) return false;
  Finder finder(object);
  Traverse(finder);
  return finder.found_;
}

void IQKAutoReleasePool::Dump() {
  AutoReleasePool *pool = ActivePool();
  // Larger level values mean more output. Checking first saves formatting every pooled object when
  // the text would be dropped.
  if (!pool || util::QKLog::Default()->LogLevel() < util::IQKLog::DEBUG) return;
  class Writer : public IVisitor {
   public:
    explicit Writer(impl::UTF16Builder &out) : out_(out) {}
    bool Accept(IQKType *object) override {
      out_.AppendFormat("\t%u : %@\n", index_++, object);
      return true;
    }

   private:
    impl::UTF16Builder &out_;
    unsigned index_ = 0;
  };
  impl::UTF16BuilderT<255> text;
  text.AppendFormat("<AutoReleasePool %#p> { count = %u, values = (", static_cast<void *>(pool),
                    pool->ObjectCount());
  Writer writer(text);
  pool->Traverse(writer);
  text.AppendAscii(") }");
  // Held by an owning reference rather than autoreleased, so logging the pool does not itself need
  // a pool entry for the message.
  QKRef<data::IQKString> message = text.CreateString(text.Length());
  util::QKLog::Log(util::IQKLog::DEBUG, message.Get());
}

}  // namespace base
}  // namespace qkfoundation
