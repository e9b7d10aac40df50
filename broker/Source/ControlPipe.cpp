#include "ControlPipe.h"

#include <cerrno>

#include "__posix__/Posix.h"
#include "__posix__/QKFolderChain.h"
#include "__posix__/QKPathLock.h"
#include "__posix__/QKSocketFile.h"
#include "base/IQKException.h"
#include "data/IQKString.h"
#include "io/IQKNamedPipe.h"
#include "io/IQKPipeServer.h"
#include "ncomm/NCPoolScope.h"
#include "system/QKSysError.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::data::IQKString;
using qkfoundation::posix::QKFolderFault;
using qkfoundation::posix::QKSocketFileKind;
using qkfoundation::util::QKLog;

namespace {

// Where every control pipe is: the system's shared temporary folder.
constexpr const char *kSocketRoot = "/tmp";

// Why another user could move or remove a socket in the folders of `path`,
// or empty when nobody can.
std::string FolderProblem(const std::string &path) {
  const qkfoundation::posix::QKFolderCheck check =
      qkfoundation::posix::QKCheckFolderChain(kSocketRoot, path.c_str());
  const std::string folder = "the folder " + path.substr(0, check.length);
  switch (check.fault) {
    case QKFolderFault::kNone:
      return "";
    case QKFolderFault::kMissing:
      return folder + " does not exist";
    case QKFolderFault::kNotAFolder:
      return path.substr(0, check.length) + " is not a folder";
    case QKFolderFault::kSymbolicLink:
      return path.substr(0, check.length) + " is a symbolic link, not a folder";
    case QKFolderFault::kOtherOwner:
      return folder + " belongs to another user";
    case QKFolderFault::kWritableByOthers:
      return folder + " is writable by other users";
  }
  return folder + " cannot be trusted";
}

}  // namespace

ControlPipe::ControlPipe(const std::string &path) : path_(path), lockPath_(path + ".lock") {}

ControlPipe::~ControlPipe() {
  Close();
}

bool ControlPipe::Answers() {
  qkfoundation::ncomm::NCPoolScope pool;
  try {
    qkfoundation::io::IQKNamedPipe::StreamPipe(IQKString::UTF8String(path_.c_str()),
                                               qkfoundation::io::IQKNamedPipe::kModeReadWrite, 0, 0)
        ->Close();
    return true;
  } catch (qkfoundation::system::QKSysError &e) {
    if (e.Code() == ECONNREFUSED || e.Code() == ENOENT) return false;
    throw;
  }
}

ControlPipe::Opening ControlPipe::Open(std::string &message) {
  qkfoundation::ncomm::NCPoolScope pool;
  try {
    // Checked before anything is made there: whoever may write to a folder
    // on the way could remove the socket or move it elsewhere.
    const std::string problem = FolderProblem(path_);
    if (!problem.empty()) {
      message = "cannot listen on " + path_ + ": " + problem;
      return Opening::kRefused;
    }
    qkfoundation::posix::QKPathLock lock(lockPath_.c_str());
    switch (qkfoundation::posix::QKInspectSocketFile(path_.c_str())) {
      case QKSocketFileKind::kNotASocket:
        message = path_ + " is not a socket; it is left as it is";
        return Opening::kRefused;
      case QKSocketFileKind::kForeignSocket:
        message = path_ + " is a socket of another user";
        return Opening::kRefused;
      case QKSocketFileKind::kOwnSocket:
        if (Answers()) {
          message = "another broker answers on " + path_;
          return Opening::kAnswering;
        }
        qkfoundation::posix::Posix::Unlink(path_.c_str());
        QKLog::Info("Removed the stale socket %s", path_.c_str());
        break;
      case QKSocketFileKind::kMissing:
        break;
    }
    server_ = qkfoundation::io::IQKPipeServer::StreamServer(IQKString::UTF8String(path_.c_str()));
    return Opening::kListening;
  } catch (qkfoundation::base::IQKException &e) {
    message = "cannot listen on " + path_ + ": " + e.What()->UTF8String();
    return Opening::kRefused;
  }
}

void ControlPipe::Close() {
  // The broker closes the pipe when it stops, and the destructor again.
  if (!server_ || !server_->IsOpen()) return;
  qkfoundation::ncomm::NCPoolScope pool;
  try {
    // While the lock is held no other broker replaces the socket, so the
    // file removed is ours.
    qkfoundation::posix::QKPathLock lock(lockPath_.c_str());
    server_->Close();
  } catch (qkfoundation::base::IQKException &e) {
    QKLog::Error("Closing %s: %s", path_.c_str(), e.What()->UTF8String());
    server_->Close();
  }
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
