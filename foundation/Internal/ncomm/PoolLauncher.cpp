#include "ncomm/PoolLauncher.h"

#include "__linux__/QKPeerCredentials.h"
#include "__posix__/Posix.h"
#include "base/QKCast.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "data/IQKMutableList.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/QKTimeOut.h"
#include "ncomm/AcceptDeadline.h"
#include "ncomm/NCPoolScope.h"
#include "net/IQKInet4Addr.h"
#include "net/IQKTcpServer.h"
#include "net/IQKTcpSocket.h"
#include "system/IQKProcess.h"
#include "thread/IQKThread.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace ncomm {

using base::QKAdopt;
using base::QKRef;
using data::IQKList;
using data::IQKMutableList;
using data::IQKString;

PoolLauncher::PoolLauncher(IQKString *executable, IQKList *arguments,
                           qk_time_interval_t acceptTimeout)
    : executable_(executable),
      arguments_(arguments),
      acceptTimeout_(acceptTimeout),
      accepting_(IQKMutableList::Create(1)) {}

PoolLauncher::~PoolLauncher() = default;

class PoolLauncher::Listed {
 public:
  Listed(PoolLauncher *launcher, AcceptDeadline *deadline)
      : launcher_(launcher), deadline_(deadline) {
    thread::QKSynchronized lock(launcher_);
    launcher_->accepting_->Add(deadline_);
  }
  ~Listed() {
    thread::QKSynchronized lock(launcher_);
    launcher_->accepting_->Remove(static_cast<IQKType *>(deadline_));
  }
  Listed(const Listed &) = delete;
  Listed &operator=(const Listed &) = delete;

 private:
  PoolLauncher *launcher_;
  AcceptDeadline *deadline_;
};

void PoolLauncher::Cancel() {
  thread::QKSynchronized lock(this);
  for (int i = 0, n = accepting_->Count(); i < n; ++i) {
    base::QKCast<AcceptDeadline>(accepting_->Get(i))->Abort();
  }
}

net::IQKTcpSocket *PoolLauncher::AcceptOwnUser(net::IQKTcpServer *server) {
  // Every local process can reach the port: a connection of another user
  // is no agent of ours. It is closed, and the wait goes on.
  for (;;) {
    NCPoolScope pass;
    net::IQKTcpSocket *channel = server->Accept();
    uid_t peer = 0;
    if (posix::QKTcpPeerUserId(channel->OSHandle(), peer) && peer == posix::Posix::Geteuid()) {
      return pass.Keep(channel);
    }
    channel->Close();
  }
}

io::IQKTimeoutChannel *PoolLauncher::Connect(bool) {
  NCPoolScope pool;
  net::IQKTcpServer *server = net::IQKTcpServer::Server(net::IQKInet4Addr::LoopbackAddr(0), 1);
  const int port = base::QKCast<net::IQKInet4Addr>(server->LocalAddress())->Port();

  IQKMutableList *arguments = IQKMutableList::List(arguments_->Count() + 2);
  arguments->Add(QK_LITERAL("-port"));
  arguments->Add(IQKString::Format("%d", port));
  arguments->AddAll(arguments_.Get());
  StartAgent(arguments);

  // An agent that never connects back must not hold the caller for ever.
  QKRef<AcceptDeadline> deadline = QKAdopt(new AcceptDeadline(server, acceptTimeout_));
  Listed listed(this, deadline.Get());
  thread::IQKThread *watch =
      thread::IQKThread::Spawn(deadline.Get(), QK_LITERAL("KestroAgentAccept"), 0, false);
  net::IQKTcpSocket *channel = nullptr;
  try {
    channel = AcceptOwnUser(server);
  } catch (base::IQKException &) {
    deadline->Cancel();
    watch->JoinUntilThreadTerminates();
    if (deadline->Expired()) {
      io::QKTimeOut::Throw("Agent did not connect within %f seconds", acceptTimeout_);
    }
    if (deadline->Aborted()) base::QKIllegalState::Throw("Agent launch cancelled");
    throw;
  }
  deadline->Cancel();
  watch->JoinUntilThreadTerminates();
  return pool.Keep(channel);
}

void PoolLauncher::StartAgent(IQKList *arguments) {
  system::IQKProcess::Detach(executable_.Get(), arguments);
}

}  // namespace ncomm
}  // namespace qkfoundation
