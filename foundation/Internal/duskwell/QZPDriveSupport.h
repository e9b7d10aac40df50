#pragma once

#include "base/QKRef.h"
#include "duskwell/IQKDriveSupport.h"

namespace qkfoundation {
namespace duskwell {

class QZPDriveSupport : public IQKDriveSupport {
 public:
  QZPDriveSupport();
  ~QZPDriveSupport() override;

  data::IQKString *CtrlPipeName() override;
  data::IQKString *PipeName() override;
  ncomm::INCChannelFactory *NewChannelFactory() override;
  ncomm::INCChannelFactory *NewChannelFactory(data::IQKString *pipeName) override;
  ncomm::INCChannelFactory *NewLaunchingChannelFactory(data::IQKList *arguments) override;
  ncomm::INCChannelFactory *NewLaunchingChannelFactory(data::IQKString *pipeName,
                                                       data::IQKList *arguments,
                                                       qk_time_interval_t timeout) override;
  void SetAgentExecutable(data::IQKString *path) override;

  // Borrowed; null until set.
  data::IQKString *AgentExecutable() { return agentExecutable_.Get(); }

 private:
  base::QKRef<data::IQKString> agentExecutable_;
};

}  // namespace duskwell
}  // namespace qkfoundation
