#pragma once

#include "system/IQKEnvironment.h"

namespace qkfoundation {
namespace system {

// The environment of this platform: IQKEnvironment over the POSIX process calls.
class OSXEnv : public IQKEnvironment {
 public:
  ~OSXEnv() override;

  int ProcessId() override;
  void RedirectStdInput(data::IQKString *path, data::IQKString *mode) override;
  void RedirectStdOutput(data::IQKString *path, data::IQKString *mode) override;
  void RedirectStdError(data::IQKString *path, data::IQKString *mode) override;
  data::IQKList *ProcessArguments() override;
  data::IQKString *MainExecutable() override;
  data::IQKString *Get(data::IQKString *name, data::IQKString *defaultValue) override;
  void Set(data::IQKString *name, data::IQKString *value) override;
  data::IQKMutableMap *Snapshot() override;
  data::IQKString *WorkingDirectory() override;
  void SetWorkingDirectory(data::IQKString *path) override;
  data::IQKString *TempDirectory() override;
  data::IQKString *NullDevice() override;
  data::IQKString *UserName() override;
  data::IQKString *UserHome() override;
  data::IQKString *GetAppDataDirectory(data::IQKString *sub) override;
  data::IQKString *GetCachesDirectory(data::IQKString *sub) override;

 private:
  data::IQKList *arguments_ = nullptr;
};

}  // namespace system
}  // namespace qkfoundation
