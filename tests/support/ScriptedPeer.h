#pragma once

// The server side of a request-service stream (NCServerStream), scripted by
// a test: it sends its preamble and reads the client's, answers the
// handshake, then reads values. A null value or the end of the stream closes the connection; a
// request [call, params] is recorded and answered by the script (progress
// replies, a final reply, held replies, faults). Each connection runs on a
// thread of its own, inside its own autorelease pool.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/QKRef.h"

namespace qkfoundation {
class IQKType;
namespace data {
class IQKMap;
}  // namespace data
namespace io {
class IQKChannel;
class IQKPipeServer;
}  // namespace io
namespace ncomm {
class NCServerStream;
}  // namespace ncomm
}  // namespace qkfoundation

namespace kestro_test {

using PeerBytes = std::vector<uint8_t>;

// How the peer opens a connection; everything but kNormal is a fault.
enum class PeerOpening {
  kNormal,
  kWrongTag,      // "QKNX" and 300
  kProtocol301,   // "QKNC" and 301
  kEndAfterFour,  // "QKNC", then the end of the stream
  kSilent,        // nothing: reads the client's preamble, then waits for the end
};

struct PeerOptions {
  PeerOpening opening = PeerOpening::kNormal;
  // Answers the handshake with an empty list instead of a map.
  bool handshakeAsList = false;
};

// One request as it reached the peer.
struct PeerCall {
  int connection = 0;  // the connection it came on, counted from 0
  std::string name;
  qkfoundation::base::QKRef<qkfoundation::data::IQKMap> params;
  PeerBytes bytes;  // the request value as it was on the wire
};

// What the peer saw of one connection.
struct PeerConnection {
  PeerBytes preamble;  // the client's
  qkfoundation::base::QKRef<qkfoundation::data::IQKMap> handshake;
  int requests = 0;
  bool closedWithNull = false;
  PeerBytes closing;  // the bytes of the closing value
  bool ended = false;
};

class ScriptedPeer;

// Writes the replies to one request; handed to the script on the
// connection's thread. Every reply goes out (flushed) at once.
class PeerReply {
 public:
  const PeerCall &Call() const { return call_; }

  // [2, {"taskname": task, "progress": value}]; a null task leaves the key
  // out.
  void Progress(const char *task, double value);
  // [0, results]
  void Result(qkfoundation::data::IQKMap *results);
  // [0, {"status": status}]
  void Status(int status);
  // [1, {"errReason": reason, "errWhy": why}]; null leaves a key out.
  void Error(const char *reason, const char *why);
  // Any value as one reply.
  void Send(qkfoundation::IQKType *value);
  void SendBytes(const PeerBytes &bytes);
  // Blocks until ScriptedPeer::Release; false when the peer stops instead.
  bool Hold();
  // Ends the connection once the script returns.
  void CloseConnection() { close_ = true; }
  bool Closing() const { return close_; }

  // Faults.
  void UnknownCode(int code);   // [code, {}]
  void ProgressWithoutValue();  // [2, {"taskname": "step"}]
  void ErrorWithoutKeys();      // [1, {}]
  void CloseMidReply();         // the first 12 bytes of [0, {}], then the end
  void HostileLength();         // a reply whose string claims 0x7FFFFFF0 bytes, then the end

 private:
  friend class ScriptedPeer;
  PeerReply(ScriptedPeer &peer, qkfoundation::ncomm::NCServerStream &stream, PeerCall call);

  ScriptedPeer &peer_;
  qkfoundation::ncomm::NCServerStream &stream_;
  PeerCall call_;
  bool close_ = false;
};

using PeerScript = std::function<void(PeerReply &reply)>;

class ScriptedPeer {
 public:
  // Listens on a local socket at `path` (in a private directory).
  explicit ScriptedPeer(const std::string &path, PeerOptions options = PeerOptions());
  // The same, answering with `script` from the first connection on (a
  // client in another process may connect as soon as the socket exists).
  ScriptedPeer(const std::string &path, PeerScript script, PeerOptions options = PeerOptions());
  // Serves only the channels handed to Serve.
  explicit ScriptedPeer(PeerOptions options = PeerOptions());
  // Stop().
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  // Answers each request; the default answers Status(0).
  void SetScript(PeerScript script);
  // Serves one connected channel (retained) on a thread of its own.
  void Serve(qkfoundation::io::IQKChannel *channel);
  // Lets every reply held so far go on.
  void Release();
  // Closes the listener and every connection, ends the holds and joins all
  // threads. Idempotent.
  void Stop();

  const std::string &Path() const { return path_; }
  std::vector<PeerCall> Calls() const;
  std::vector<PeerConnection> Connections() const;
  // Wait up to `seconds` for at least `count` calls, replies being held,
  // connections accepted or connections ended; false on time-out.
  bool WaitForCalls(std::size_t count, double seconds = 10) const;
  bool WaitForHeld(int count, double seconds = 10) const;
  bool WaitForConnections(int count, double seconds = 10) const;
  bool WaitForEnded(int count, double seconds = 10) const;

 private:
  friend class PeerReply;
  struct Session;

  void Accept();
  void Run(Session &session, int index);
  bool Hold();
  template <class Predicate>
  bool WaitFor(double seconds, Predicate predicate) const;

  const std::string path_;
  const PeerOptions options_;
  qkfoundation::base::QKRef<qkfoundation::io::IQKPipeServer> server_;
  std::thread acceptor_;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  PeerScript script_;
  long releases_ = 0;
  int held_ = 0;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<PeerConnection> connections_;
  std::vector<PeerCall> calls_;
};

}  // namespace kestro_test
