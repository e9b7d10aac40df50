#include "ControlAnswers.h"

#include <cstring>
#include <type_traits>
#include <vector>

#include "Messages/ControlPayload.h"
#include "Messages/ControlResponseMessage.h"
#include "Messages/ControlResponseTypes.h"
#include "Messages/GetAppPathMessage.h"
#include "Messages/GetProcessIdMessage.h"
#include "Messages/GetSpecifiersMessage.h"
#include "Messages/IsAppInstalledMessage.h"
#include "Messages/IsAppRunningMessage.h"
#include "Messages/LaunchAppMessage.h"
#include "Messages/XmlDocument.h"
#include "Messages/XmlEscape.h"
#include "__linux__/QKProcessTable.h"
#include "__posix__/Posix.h"
#include "base/IQKException.h"
#include "data/IQKList.h"
#include "data/IQKString.h"
#include "io/IQKFile.h"
#include "ncomm/NCPoolScope.h"
#include "system/IQKProcess.h"
#include "util/QKLog.h"

namespace ostrel {
namespace kestro {
namespace broker {

using qkfoundation::data::IQKString;

namespace {

// ControlMessage::SetData reports nothing; the request counts as read when
// its fragment holds the elements that its class requires.
template <class Request>
class ReadRequest : public Request {
 public:
  bool Read(const char *data) {
    read_ = false;
    Request::SetData(data);
    return read_;
  }
  void SetDecodedPayloadData(const std::string &payload) override {
    {
      impl::XmlDocument document;
      const impl::XmlNode *root = impl::ParsePayloadElement(document, payload);
      read_ = root && impl::FindChild(root, "sequenceId") &&
              (!kTargeted || impl::FindChild(root, "targetSpecifier"));
    }
    Request::SetDecodedPayloadData(payload);
  }

 private:
  static constexpr bool kTargeted = std::is_base_of<impl::TargetedControlRequest, Request>::value;
  bool read_ = false;
};

bool IsFile(const std::string &path) {
  IQKString *name = IQKString::UTF8String(path.c_str());
  return qkfoundation::io::IQKFile::Exists(name) && !qkfoundation::io::IQKFile::IsDirectory(name);
}

// The processes of this user that run the entry's executable, ids ascending.
std::vector<qkfoundation::posix::QKProcessEntry> Running(const AppEntry &entry) {
  std::string real = entry.executable;
  try {
    char buffer[qkfoundation::posix::Posix::kMaxPath];
    qkfoundation::posix::Posix::Realpath(entry.executable.c_str(), buffer);
    real = buffer;
  } catch (qkfoundation::base::IQKException &) {
    // Not there: nothing can run it under its real name either.
  }
  std::vector<qkfoundation::posix::QKProcessEntry> all;
  std::vector<qkfoundation::posix::QKProcessEntry> running;
  if (!qkfoundation::posix::QKListUserProcesses(all)) {
    qkfoundation::util::QKLog::Error("Cannot list the processes of this user");
    return running;
  }
  for (auto &process : all) {
    if (process.isPath && (process.executable == real || process.executable == entry.executable)) {
      running.push_back(std::move(process));
    }
  }
  return running;
}

void Launch(const AppEntry &entry, const std::string &cmdLine, ControlAnswer &answer) {
  qkfoundation::ncomm::NCPoolScope pool;
  try {
    qkfoundation::IQKType *argument = IQKString::UTF8String(cmdLine.c_str(), cmdLine.size());
    qkfoundation::system::IQKProcess::Detach(
        IQKString::UTF8String(entry.executable.c_str()),
        qkfoundation::data::IQKList::List(cmdLine.empty() ? 0 : 1, &argument));
    answer.code = MESSAGE_ERROR_NONE;
    qkfoundation::util::QKLog::Info("Launched %s: %s", entry.specifier.c_str(),
                                    entry.executable.c_str());
  } catch (qkfoundation::base::IQKException &e) {
    qkfoundation::util::QKLog::Error("Cannot launch %s (%s): %s", entry.specifier.c_str(),
                                     entry.executable.c_str(), e.What()->UTF8String());
  }
}

}  // namespace

std::string ControlAnswer::Data() const {
  impl::ControlResponseMessage response(responseType);
  response.SetSequenceId(sequenceId);
  response.SetReturnCode(code);
  response.SetReturnMsg(message);
  std::vector<char> data(response.GetDataSize());
  response.GetData(data.data());
  return data.data();
}

ControlAnswers::ControlAnswers(AppTable table) : table_(std::move(table)) {}

const char *ControlAnswers::ResponseTypeOf(const std::string &type) {
  struct Pair {
    const char *request;
    const char *response;
  };
  static const Pair kPairs[] = {
      {impl::GetSpecifiersMessage::TYPE, impl::kGetSpecifiersResponseType},
      {impl::LaunchAppMessage::TYPE, impl::kLaunchAppResponseType},
      {impl::IsAppInstalledMessage::TYPE, impl::kIsAppInstalledResponseType},
      {impl::IsAppRunningMessage::TYPE, impl::kIsAppRunningResponseType},
      {impl::GetAppPathMessage::TYPE, impl::kGetAppPathResponseType},
      {impl::GetProcessIdMessage::TYPE, impl::kGetProcessIdResponseType},
  };
  for (const Pair &pair : kPairs) {
    if (type == pair.request) return pair.response;
  }
  return nullptr;
}

ControlAnswer ControlAnswers::Answer(const std::string &type, const char *data) const {
  ControlAnswer answer;
  answer.responseType = ResponseTypeOf(type);
  if (type == impl::GetSpecifiersMessage::TYPE) {
    ReadRequest<impl::GetSpecifiersMessage> request;
    if (!request.Read(data)) return answer;
    answer.sequenceId = request.GetSequenceId();
    answer.code = MESSAGE_ERROR_NONE;
    for (const AppEntry &entry : table_.Entries()) {
      impl::AppendXmlElement(answer.message, "specifier", entry.specifier);
    }
    return answer;
  }
  if (type == impl::LaunchAppMessage::TYPE) {
    ReadRequest<impl::LaunchAppMessage> request;
    if (!request.Read(data)) return answer;
    answer.sequenceId = request.GetSequenceId();
    answer.specifier = request.GetTargetSpecifier();
    if (const AppEntry *entry = table_.Find(answer.specifier))
      Launch(*entry, request.GetCmdLine(), answer);
    return answer;
  }
  // The four that ask about one application share their form.
  ReadRequest<impl::IsAppInstalledMessage> request;
  if (!request.Read(data)) return answer;
  answer.sequenceId = request.GetSequenceId();
  answer.specifier = request.GetTargetSpecifier();
  const AppEntry *entry = table_.Find(answer.specifier);
  if (type == impl::IsAppInstalledMessage::TYPE) {
    answer.message = entry && IsFile(entry->executable) ? "true" : "false";
  } else if (type == impl::IsAppRunningMessage::TYPE) {
    answer.message = entry && !Running(*entry).empty() ? "true" : "false";
  }
  if (!entry) return answer;
  answer.code = MESSAGE_ERROR_NONE;
  if (type == impl::GetProcessIdMessage::TYPE) {
    const auto running = Running(*entry);
    if (running.empty()) {
      answer.code = MESSAGE_ERROR_FAILED;
    } else {
      answer.message = std::to_string(running.front().pid);
    }
  } else if (type == impl::GetAppPathMessage::TYPE) {
    // Where it is installed: the file a running process was started from,
    // else the table's executable when it exists.
    const auto running = Running(*entry);
    if (!running.empty()) {
      answer.message = running.front().executable;
    } else if (IsFile(entry->executable)) {
      answer.message = entry->executable;
    } else {
      answer.code = MESSAGE_ERROR_FAILED;
    }
  }
  return answer;
}

}  // namespace broker
}  // namespace kestro
}  // namespace ostrel
