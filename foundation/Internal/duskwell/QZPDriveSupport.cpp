#include "duskwell/QZPDriveSupport.h"

#include "base/QKAssert.h"
#include "data/IQKList.h"
#include "data/IQKString.h"
#include "duskwell/EndpointIdentifiers.h"
#include "ncomm/INCChannelFactory.h"

namespace qkfoundation {
namespace duskwell {

using data::IQKList;
using data::IQKString;
using ncomm::INCChannelFactory;

IQKDriveSupport *IQKDriveSupport::GetQZPInstance() {
  return base::QKAdopt<IQKDriveSupport>(new QZPDriveSupport()).AutoRelease();
}

QZPDriveSupport::QZPDriveSupport() = default;

QZPDriveSupport::~QZPDriveSupport() = default;

IQKString *QZPDriveSupport::CtrlPipeName() {
  return EndpointIdentifiers::SocketPath(EndpointIdentifiers::Control());
}

IQKString *QZPDriveSupport::PipeName() {
  return EndpointIdentifiers::SocketPath(EndpointIdentifiers::Broker());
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
