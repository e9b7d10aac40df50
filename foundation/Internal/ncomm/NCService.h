#pragma once

#include "base/QKRef.h"
#include "ncomm/INCService.h"

namespace qkfoundation {
namespace data {
class IQKMutableList;
class IQKString;
}  // namespace data

namespace ncomm {
class Connection;

// The pooled request service. Its monitor (the service object's) guards the
// pool. A connection is opened (connect, preamble, handshake) without it, in
// a slot taken beforehand, so the service never holds its monitor while it
// calls the factory's Connect; a forced Dispose calls its Cancel under it.
class NCService : public INCService {
 public:
  // The interned keys of a progress report.
  static data::IQKString *const kProgress_Taskname;  // "taskname"
  static data::IQKString *const kProgress_Value;     // "progress"
  // How long the channel may take from connect to the end of the handshake.
  static constexpr double kHandshakeTimeout = 120.0;
  // The buffer of each direction of a connection.
  static constexpr int kBufferSize = 8192;

  // Arguments checked by INCService::Service.
  NCService(INCChannelFactory *factory, int maxConnections, int maxRequests);
  // Releases lists and factory without closing anything: Dispose first.
  ~NCService() override;

  INCResult *Execute(INCRequest *request) override;
  INCResult *Execute(INCRequest *request, INCListener &listener) override;
  bool IsValid() override;
  void Dispose(bool force) override;

 private:
  // The connection of one request: given back when the scope ends.
  class ConRef;

  // An idle connection (the most recently given back first), a new one
  // while fewer than the limit are open, else waits. An owned reference.
  Connection *GetConnection();
  // Connects through `factory`, exchanges preamble and handshake, in the
  // slot GetConnection took; a failure gives the slot back.
  Connection *OpenConnection(INCChannelFactory *factory);
  void ReleaseConnection(Connection *connection);
  // Under the monitor.
  void CloseConnection(Connection *connection);
  // One response: the result of code 0, null after a progress report; an
  // error reply throws NCException and sets `settled`, since it ends the
  // request on a well-formed final reply.
  INCResult *ReadResponse(Connection *connection, INCRequest *request, INCListener &listener,
                          bool &settled);

  // Released when a Dispose has seen every connection closed.
  base::QKRef<INCChannelFactory> factory_;
  const int maxConnections_;
  const int maxRequests_;
  // Open connections and those being opened.
  int openConnections_ = 0;
  // Null once disposed.
  base::QKRef<data::IQKMutableList> idle_;
  base::QKRef<data::IQKMutableList> all_;
  // The channels of connections in their handshake.
  base::QKRef<data::IQKMutableList> opening_;
};

}  // namespace ncomm
}  // namespace qkfoundation
