#include "ncomm/NCService.h"

#include "base/QKAssert.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMap.h"
#include "data/IQKMutableList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "impl/QKProtector.h"
#include "impl/QKSwallowFailure.h"
#include "io/IQKBufferedReader.h"
#include "io/IQKBufferedWriter.h"
#include "io/IQKSerializer.h"
#include "io/IQKTimeoutChannel.h"
#include "ncomm/Connection.h"
#include "ncomm/INCChannelFactory.h"
#include "ncomm/INCListener.h"
#include "ncomm/INCRequest.h"
#include "ncomm/INCResult.h"
#include "ncomm/NCException.h"
#include "ncomm/NCPoolScope.h"
#include "ncomm/NCUtils.h"
#include "ncomm/SingletonFactory.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace ncomm {

using base::IQKException;
using base::QKAbort;
using base::QKAdopt;
using base::QKAssert;
using base::QKBadCast;
using base::QKCast;
using base::QKIllegalArgument;
using base::QKIllegalState;
using base::QKRef;
using data::IQKList;
using data::IQKMap;
using data::IQKMutableList;
using data::IQKNumber;
using data::IQKString;
using thread::QKSynchronized;

IQKString *const NCService::kProgress_Taskname = QK_LITERAL("taskname");
IQKString *const NCService::kProgress_Value = QK_LITERAL("progress");

namespace {

enum ResponseCode { kResult = 0, kError = 1, kProgress = 2 };

const char kReleaseWhere[] = "qkfoundation::ncomm::NCService::ConRef::~ConRef()";

// Execute without a listener of its own.
class IgnoreProgress : public INCListener {
 public:
  void ProgressChanged(INCRequest *, IQKString *, double) override {}
};

[[noreturn]] void BadResponse(IQKString *why, IQKType *response) {
  IQKException::Throw("Bad response (%@): %@", static_cast<IQKType *>(why), response);
}

// The entry under `key` as a T; null when absent, "Bad response" when of
// another kind.
template <class T>
T *Entry(IQKMap *payload, IQKString *key, IQKType *response) {
  try {
    return QKCast<T>(payload->Get(key));
  } catch (QKBadCast &e) {
    BadResponse(e.What(), response);
  }
}

}  // namespace

INCService *INCService::Service(INCChannelFactory *factory, int maxConnections, int maxRequests) {
  QKAssert::CheckNotNull(factory);
  if (maxConnections < 1) QKIllegalArgument::Throw("maxConnections <= 0");
  if (maxRequests < 0) QKIllegalArgument::Throw("maxRequests < 0");
  return QKAdopt<INCService>(new NCService(factory, maxConnections, maxRequests)).AutoRelease();
}

INCService *INCService::Service(io::IQKTimeoutChannel *channel) {
  QKAssert::CheckNotNull(channel);
  QKRef<INCChannelFactory> factory = QKAdopt<INCChannelFactory>(new SingletonFactory(channel));
  return Service(factory.Get(), 1, 0);
}

class NCService::ConRef {
 public:
  ConRef(NCService *service, Connection *owned) : service_(service), connection_(owned) {}
  ConRef(const ConRef &) = delete;
  ConRef &operator=(const ConRef &) = delete;
  ~ConRef() {
    impl::QKProtector::Protect(kReleaseWhere, [this] { service_->ReleaseConnection(connection_); });
    connection_->Release();
  }
  Connection *Get() const { return connection_; }
  Connection *operator->() const { return connection_; }

 private:
  NCService *service_;
  Connection *connection_;
};

NCService::NCService(INCChannelFactory *factory, int maxConnections, int maxRequests)
    : factory_(factory),
      maxConnections_(maxConnections),
      maxRequests_(maxRequests),
      idle_(IQKMutableList::Create(maxConnections)),
      all_(IQKMutableList::Create(maxConnections)),
      opening_(IQKMutableList::Create(maxConnections)) {}

NCService::~NCService() = default;

INCResult *NCService::Execute(INCRequest *request) {
  IgnoreProgress listener;
  return Execute(request, listener);
}

INCResult *NCService::Execute(INCRequest *request, INCListener &listener) {
  QKAssert::CheckNotNull(request);
  ConRef connection(this, GetConnection());
  connection->BeginRequest();
  impl::QKSwallowFailure([&] { connection->Channel()->SetTimeout(request->Timeout()); });
  // Only a well-formed final reply leaves the stream in step: after any
  // other ending the peer may still send this request's replies, which the
  // next request on the connection would take for its own.
  bool settled = false;
  try {
    IQKType *frame[] = {request->Call(), request->Params()};
    QKRef<IQKList> message = IQKList::Create(2, frame);
    io::IQKSerializer *serializer = connection->Serializer();
    try {
      serializer->Serialize(message.Get());
      serializer->Flush();
    } catch (...) {
      // The frame may stop inside a value (a parameter of no known kind):
      // the closing null value would complete it as a request the caller
      // was told failed. The peer sees the end of the stream instead.
      connection->MarkNotReusable();
      connection->CloseChannel();
      throw;
    }
    for (;;) {
      // Each reply's values go with its own pool, so that a long run of
      // progress reports does not pile up in the caller's.
      NCPoolScope pass;
      if (INCResult *result = ReadResponse(connection.Get(), request, listener, settled)) {
        settled = true;
        return pass.Keep(result);
      }
    }
  } catch (...) {
    if (!settled) connection->MarkNotReusable();
    throw;
  }
}

INCResult *NCService::ReadResponse(Connection *connection, INCRequest *request,
                                   INCListener &listener, bool &settled) {
  IQKType *response = connection->Serializer()->Deserialize();
  IQKMap *payload = nullptr;
  int code = 0;
  try {
    IQKList *frame = QKCast<IQKList>(response);
    code = QKCast<IQKNumber>(frame->Get(0))->IntValue();
    payload = QKCast<IQKMap>(frame->Get(1));
  } catch (QKBadCast &e) {
    BadResponse(e.What(), response);
  }
  switch (code) {
    case kResult:
      return INCResult::Result(request->Call(), payload);
    case kProgress: {
      IQKString *task = Entry<IQKString>(payload, kProgress_Taskname, response);
      IQKNumber *progress = Entry<IQKNumber>(payload, kProgress_Value, response);
      if (!progress) BadResponse(QK_LITERAL("no \"progress\" entry"), response);
      try {
        listener.ProgressChanged(request, task, progress->DoubleValue());
      } catch (QKAbort &) {
        connection->MarkNotReusable();
        connection->CloseChannel();
        throw;
      }
      return nullptr;
    }
    case kError: {
      IQKString *reason = Entry<IQKString>(payload, QK_LITERAL("errReason"), response);
      IQKString *why = Entry<IQKString>(payload, QK_LITERAL("errWhy"), response);
      settled = true;
      NCException::Throw(reason ? reason : QK_LITERAL("kUnknown"), why ? why : IQKString::String());
    }
    default:
      IQKException::Throw("Unknown response format: %@", response);
  }
}

bool NCService::IsValid() {
  QKSynchronized lock(this);
  return idle_.Get() != nullptr;
}

Connection *NCService::GetConnection() {
  QKRef<INCChannelFactory> factory;
  {
    QKSynchronized lock(this);
    for (;;) {
      if (!idle_) QKIllegalState::Throw("NCService already disposed.");
      const int idle = idle_->Count();
      if (idle > 0) {
        Connection *connection = QKCast<Connection>(idle_->Get(idle - 1));
        connection->Retain();
        idle_->Remove(util::QKRange{static_cast<uint64_t>(idle - 1), 1});
        return connection;
      }
      if (openConnections_ < maxConnections_) {
        // The slot is taken now, and the connection is opened without the
        // monitor: a peer that accepts and never answers would otherwise
        // hold every other caller, and a forced Dispose, for the whole
        // handshake time-out.
        ++openConnections_;
        factory = factory_;
        break;
      }
      lock.WaitFor(1.0);
    }
  }
  return OpenConnection(factory.Get());
}

Connection *NCService::OpenConnection(INCChannelFactory *factory) {
  QKRef<io::IQKTimeoutChannel> channel;
  try {
    channel = factory->Connect(false);
    QKAssert::CheckNotNull(channel.Get());
    {
      QKSynchronized lock(this);
      if (!idle_) QKIllegalState::Throw("NCService already disposed.");
      // Where a forced Dispose finds it.
      opening_->Add(channel.Get());
    }
    channel->SetTimeout(kHandshakeTimeout);
    io::IQKChannel *reader = io::IQKBufferedReader::Reader(channel.Get(), kBufferSize);
    io::IQKChannel *writer = io::IQKBufferedWriter::Writer(channel.Get(), kBufferSize);
    io::IQKSerializer *serializer = NCUtils::Connect(reader, writer);
    IQKMap *answer = NCUtils::DoHandshake(serializer, NCUtils::HandshakeInfo());
    QKRef<Connection> connection =
        QKAdopt(new Connection(channel.Get(), serializer, answer, maxRequests_));
    QKSynchronized lock(this);
    opening_->Remove(static_cast<IQKType *>(channel.Get()));
    if (!idle_) QKIllegalState::Throw("NCService already disposed.");
    all_->Add(connection.Get());
    return connection.Detach();
  } catch (...) {
    if (channel) {
      // The peer learns at once that this connection is given up.
      impl::QKSwallowFailure([&] { channel->Close(); });
    }
    QKSynchronized lock(this);
    if (channel) opening_->Remove(static_cast<IQKType *>(channel.Get()));
    --openConnections_;
    lock.Notify();
    throw;
  }
}

void NCService::ReleaseConnection(Connection *connection) {
  QKSynchronized lock(this);
  if (idle_ && connection->IsReusable()) {
    idle_->Add(connection);
  } else {
    CloseConnection(connection);
  }
  lock.Notify();
}

void NCService::CloseConnection(Connection *connection) {
  connection->Close();
  all_->Remove(static_cast<IQKType *>(connection));
  --openConnections_;
}

void NCService::Dispose(bool force) {
  QKSynchronized lock(this);
  if (idle_) {
    QKRef<IQKMutableList> idle(std::move(idle_));
    for (int n = idle->Count(); n > 0; n = idle->Count()) {
      QKRef<Connection> connection(QKCast<Connection>(idle->Get(n - 1)));
      idle->Remove(util::QKRange{static_cast<uint64_t>(n - 1), 1});
      CloseConnection(connection.Get());
    }
  }
  if (force) {
    for (int i = 0, n = all_->Count(); i < n; ++i) {
      Connection *connection = QKCast<Connection>(all_->Get(i));
      connection->MarkNotReusable();
      connection->CloseChannel();
    }
    // Connections still in their handshake fail on their own threads and
    // give their slots back.
    for (int i = 0, n = opening_->Count(); i < n; ++i) {
      io::IQKTimeoutChannel *channel = QKCast<io::IQKTimeoutChannel>(opening_->Get(i));
      impl::QKSwallowFailure([channel] { channel->Close(); });
    }
  }
  while (openConnections_ > 0) {
    // A connection being opened may wait in the factory for a started agent
    // for the whole launch time-out. Cancel ends the waits in progress only,
    // so it is repeated for an attempt that enters the factory after it.
    if (force && factory_) factory_->Cancel();
    lock.NotifyAll();
    lock.WaitFor(0.001);
  }
  // Kept until now for the Cancel of a forced Dispose that comes while
  // this one waits.
  IQKType::Release(factory_.Detach());
}

}  // namespace ncomm
}  // namespace qkfoundation
