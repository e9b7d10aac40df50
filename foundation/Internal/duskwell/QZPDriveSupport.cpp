#include "duskwell/QZPDriveSupport.h"

#include "base/QKAssert.h"
#include "data/IQKList.h"
#include "data/IQKString.h"
#include "duskwell/EndpointIdentifiers.h"
#include "ncomm/INCChannelFactory.h"
#include "system/IQKEnvironment.h"

namespace qkfoundation {
namespace duskwell {

using data::IQKList;
using data::IQKString;
using ncomm::INCChannelFactory;

namespace {

// "/tmp/<identifier>-<user name>".
IQKString *SocketPath(IQKString *identifier) {
  IQKString *user = system::IQKEnvironment::Instance()->UserName();
  return IQKString::Format("/tmp/%s-%@", identifier->UTF8String(), static_cast<IQKType *>(user));
}

}  // namespace

IQKDriveSupport *IQKDriveSupport::GetQZPInstance() {
  return base::QKAdopt<IQKDriveSupport>(new QZPDriveSupport()).AutoRelease();
}

QZPDriveSupport::QZPDriveSupport() = default;

QZPDriveSupport::~QZPDriveSupport() = default;

IQKString *QZPDriveSupport::CtrlPipeName() {
  return SocketPath(EndpointIdentifiers::Control());
}

IQKString *QZPDriveSupport::PipeName() {
  return SocketPath(EndpointIdentifiers::Broker());
}

INCChannelFactory *QZPDriveSupport::NewChannelFactory() {
  return NewChannelFactory(PipeName());
}

INCChannelFactory *QZPDriveSupport::NewChannelFactory(IQKString *pipeName) {
  return INCChannelFactory::PipeFactory(pipeName);
}

INCChannelFactory *QZPDriveSupport::NewLaunchingChannelFactory(IQKList *arguments) {
  base::QKAssert::CheckNotNull(agentExecutable_.Get());
  return INCChannelFactory::AgentLauncher(agentExecutable_.Get(), arguments, NewChannelFactory(),
                                          INCChannelFactory::kDefaultLaunchTimeout);
}

INCChannelFactory *QZPDriveSupport::NewLaunchingChannelFactory(IQKString *pipeName,
                                                               IQKList *arguments,
                                                               qk_time_interval_t timeout) {
  base::QKAssert::CheckNotNull(agentExecutable_.Get());
  return INCChannelFactory::AgentLauncher(agentExecutable_.Get(), arguments,
                                          NewChannelFactory(pipeName), timeout);
}

void QZPDriveSupport::SetAgentExecutable(IQKString *path) {
  // A different pointer autoreleases the former copy, so a caller that read
  // it keeps a valid string until its pool drains.
  agentExecutable_ = path;
}

}  // namespace duskwell
}  // namespace qkfoundation
