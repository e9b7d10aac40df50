#include "ncomm/INCChannelFactory.h"

#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "ncomm/AgentLauncher.h"
#include "ncomm/PipeFactory.h"
#include "ncomm/PoolLauncher.h"
#include "ncomm/SocketFactory.h"

namespace qkfoundation {
namespace ncomm {

using base::QKAdopt;
using base::QKAssert;

INCChannelFactory *INCChannelFactory::PipeFactory(data::IQKString *path) {
  QKAssert::CheckNotNull(path);
  return QKAdopt<INCChannelFactory>(new ncomm::PipeFactory(path)).AutoRelease();
}

INCChannelFactory *INCChannelFactory::SocketFactory(net::IQKInetAddr *address) {
  QKAssert::CheckNotNull(address);
  return QKAdopt<INCChannelFactory>(new ncomm::SocketFactory(address)).AutoRelease();
}

INCChannelFactory *INCChannelFactory::AgentLauncher(data::IQKString *executable,
                                                    data::IQKList *arguments,
                                                    INCChannelFactory *inner,
                                                    qk_time_interval_t timeout) {
  QKAssert::CheckNotNull(executable);
  QKAssert::CheckNotNull(arguments);
  QKAssert::CheckNotNull(inner);
  // NaN fails this test too.
  if (!(timeout > 0)) base::QKIllegalArgument::Throw("Bad timeout value: %f", timeout);
  return QKAdopt<INCChannelFactory>(new ncomm::AgentLauncher(executable, arguments, inner, timeout))
      .AutoRelease();
}

INCChannelFactory *INCChannelFactory::AgentLauncher(data::IQKString *executable,
                                                    INCChannelFactory *inner) {
  return AgentLauncher(executable, data::IQKList::List(0, nullptr), inner, kDefaultLaunchTimeout);
}

INCChannelFactory *INCChannelFactory::PoolLauncher(data::IQKString *executable,
                                                   data::IQKList *arguments) {
  QKAssert::CheckNotNull(executable);
  QKAssert::CheckNotNull(arguments);
  return QKAdopt<INCChannelFactory>(new ncomm::PoolLauncher(executable, arguments)).AutoRelease();
}

}  // namespace ncomm
}  // namespace qkfoundation
