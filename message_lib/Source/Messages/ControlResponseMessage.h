#ifndef KESTRO_MESSAGES_CONTROLRESPONSEMESSAGE_H
#define KESTRO_MESSAGES_CONTROLRESPONSEMESSAGE_H

#include <string>

#include "Messages/ControlMessage.h"
#include "kestro/KestroMessageErrorCode.h"

namespace ostrel {
namespace kestro {
namespace impl {

// The broker's answer to a control request: the request's sequence id, a
// return code (held unchanged, whatever its value) and a return message. The
// kind of answer is the type text. For the specifiers response the return
// message is a sequence of "<specifier>" elements, their texts escaped.
class ControlResponseMessage : public ControlMessage {
 public:
  explicit ControlResponseMessage(const std::string &type);
  ControlResponseMessage(const ControlResponseMessage &other);
  ControlResponseMessage &operator=(const ControlResponseMessage &other);
  api5::KestroMessage *Clone() const override;

  unsigned long GetSequenceId() const;
  void SetSequenceId(unsigned long sequenceId);
  KestroMessageErrorCode GetReturnCode() const;
  void SetReturnCode(KestroMessageErrorCode returnCode);
  std::string GetReturnMsg() const;
  void SetReturnMsg(const std::string &returnMsg);

  std::string GetDecodedPayload() const override;
  void SetDecodedPayloadData(const std::string &payload) override;

 private:
  bool IsSpecifiersResponse() const;

  unsigned long m_sequenceId;
  KestroMessageErrorCode m_returnCode;
  std::string m_returnMsg;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_CONTROLRESPONSEMESSAGE_H
