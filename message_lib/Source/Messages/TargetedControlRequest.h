#ifndef KESTRO_MESSAGES_TARGETEDCONTROLREQUEST_H
#define KESTRO_MESSAGES_TARGETEDCONTROLREQUEST_H

#include <string>

#include "Messages/ControlMessage.h"
#include "Messages/XmlDocument.h"

namespace ostrel {
namespace kestro {
namespace impl {

// What the control requests about one application share: the sequence id of
// the host's call and the target specifier naming the application. The
// fragment is "<sequenceId>" ... "<targetSpecifier>" ..., both required when
// read back.
class TargetedControlRequest : public ControlMessage {
 public:
  unsigned long GetSequenceId() const;
  void SetSequenceId(unsigned long sequenceId);
  std::string GetTargetSpecifier() const;
  void SetTargetSpecifier(const std::string &targetSpecifier);

  std::string GetDecodedPayload() const override;
  void SetDecodedPayloadData(const std::string &payload) override;

 protected:
  explicit TargetedControlRequest(const char *type);
  TargetedControlRequest(const TargetedControlRequest &other);
  // Copies the sequence id and the target specifier only.
  TargetedControlRequest &operator=(const TargetedControlRequest &other);

  // Reads both fields from a payload element; false, changing nothing, when
  // either child is missing.
  bool ReadSequenceIdAndTarget(const XmlNode *payload);
  void SwapSequenceIdAndTarget(TargetedControlRequest &other) noexcept;

 private:
  unsigned long m_sequenceId;
  std::string m_targetSpecifier;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_TARGETEDCONTROLREQUEST_H
