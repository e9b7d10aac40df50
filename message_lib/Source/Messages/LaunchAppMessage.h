#ifndef KESTRO_MESSAGES_LAUNCHAPPMESSAGE_H
#define KESTRO_MESSAGES_LAUNCHAPPMESSAGE_H

#include <string>

#include "Messages/TargetedControlRequest.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker to launch an application with a command line, taking the
// focus or not. The fragment adds "<cmdLine>" and "<focus>" (both optional
// when read back) to the sequence id and target specifier.
class LaunchAppMessage : public TargetedControlRequest {
 public:
  // "kestro.ControlMessage.LaunchApp.Request"
  static const char *const TYPE;

  LaunchAppMessage();
  LaunchAppMessage(const LaunchAppMessage &other);
  LaunchAppMessage &operator=(const LaunchAppMessage &other);
  api5::KestroMessage *Clone() const override;

  std::string GetCmdLine() const;
  void SetCmdLine(const std::string &cmdLine);
  bool GetFocus() const;
  void SetFocus(bool focus);

  std::string GetDecodedPayload() const override;
  void SetDecodedPayloadData(const std::string &payload) override;

 private:
  std::string m_cmdLine;
  bool m_focus;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_LAUNCHAPPMESSAGE_H
