#ifndef KESTRO_MESSAGES_GETSPECIFIERSMESSAGE_H
#define KESTRO_MESSAGES_GETSPECIFIERSMESSAGE_H

#include <string>

#include "Messages/ControlMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Asks the broker for the target specifiers of the installed applications.
// The fragment is the sequence id alone.
class GetSpecifiersMessage : public ControlMessage {
 public:
  // "kestro.ControlMessage.GetSpecifiers.Request"
  static const char *const TYPE;

  GetSpecifiersMessage();
  api5::KestroMessage *Clone() const override;

  unsigned long GetSequenceId() const;
  void SetSequenceId(unsigned long sequenceId);

  std::string GetDecodedPayload() const override;
  void SetDecodedPayloadData(const std::string &payload) override;

 private:
  unsigned long m_sequenceId;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_GETSPECIFIERSMESSAGE_H
