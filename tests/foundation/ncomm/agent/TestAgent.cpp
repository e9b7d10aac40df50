// The agent that the launcher tests start, detached, as a launching channel
// factory would start a broker:
//
//   ncomm_test_agent pipe <socket path> <delay seconds> <pid file>
//     waits, then serves the scripted peer on a local socket at the path;
//   ncomm_test_agent -port <port> <pid file>
//     connects to the pool launcher on the loopback port and serves there.
//
// It writes its process id to the pid file first, answers every request with
// {"args": its arguments}, and ends when its one client has gone, or after a
// deadline if none comes.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptedPeer.h"
#include "base/IQKException.h"
#include "data/IQKMap.h"
#include "data/IQKMutableList.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "ncomm/NCPoolScope.h"
#include "net/IQKInet4Addr.h"
#include "net/IQKTcpSocket.h"

namespace {

using qkfoundation::IQKType;
using qkfoundation::data::IQKMap;
using qkfoundation::data::IQKMutableList;
using qkfoundation::data::IQKString;

constexpr double kDeadline = 30.0;

void WritePid(const std::string &file) {
  const std::string partial = file + ".partial";
  {
    std::ofstream out(partial);
    out << ::getpid() << '\n';
  }
  std::rename(partial.c_str(), file.c_str());
}

kestro_test::PeerScript AnswerWithArguments(const std::vector<std::string> &args) {
  return [args](kestro_test::PeerReply &reply) {
    IQKMutableList *list = IQKMutableList::List(static_cast<int>(args.size()));
    for (const std::string &arg : args) list->Add(IQKString::UTF8String(arg.c_str()));
    reply.Result(IQKMap::MapWithArgs(QK_LITERAL("args"), list, static_cast<IQKType *>(nullptr)));
  };
}

int Usage() {
  std::fprintf(stderr,
               "usage: ncomm_test_agent pipe <path> <delay> <pid file>\n"
               "       ncomm_test_agent -port <port> <pid file>\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  qkfoundation::ncomm::NCPoolScope pool;
  int status = 0;
  try {
    if (args.size() == 4 && args[0] == "pipe") {
      WritePid(args[3]);
      ::usleep(static_cast<useconds_t>(std::atof(args[2].c_str()) * 1e6));
      // The script is in place before the socket exists: the launcher's
      // client connects as soon as it can.
      kestro_test::ScriptedPeer peer(args[1], AnswerWithArguments(args));
      if (peer.WaitForConnections(1, kDeadline)) peer.WaitForEnded(1, kDeadline);
    } else if (args.size() == 3 && args[0] == "-port") {
      WritePid(args[2]);
      kestro_test::ScriptedPeer peer;
      peer.SetScript(AnswerWithArguments(args));
      peer.Serve(qkfoundation::net::IQKTcpSocket::Socket(
          qkfoundation::net::IQKInet4Addr::LoopbackAddr(std::atoi(args[1].c_str()))));
      peer.WaitForEnded(1, kDeadline);
    } else {
      status = Usage();
    }
  } catch (qkfoundation::base::IQKException &e) {
    e.Log(qkfoundation::util::IQKLog::ERROR);
    status = 1;
  }
  return status;
}
