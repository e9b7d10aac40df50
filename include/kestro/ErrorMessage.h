#ifndef KESTRO_ERRORMESSAGE_H
#define KESTRO_ERRORMESSAGE_H

#include "kestro/KestroExport.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {
class MessageReader;
}  // namespace impl

namespace api5 {

// An error reported on the bus: the error text and the fault element (as
// compact XML text). Filled only by SetData or by copying.
//
// GetDataSize() reports 15 bytes more than GetData writes; whoever copies the
// data element elsewhere uses the length actually written.
class KESTRO_EXPORT ErrorMessage : public KestroMessage {
 public:
  // "kestro.ErrorMessage"
  static const char *const TYPE;
  // "DestinationUnreachable", for comparison with the error text.
  static const char *const DESTINATION_UNREACHABLE_ERROR;

  ErrorMessage();
  ErrorMessage(const ErrorMessage &other);
  ErrorMessage &operator=(const ErrorMessage &other);
  ~ErrorMessage() override;

  KestroMessage *Clone() const override;
  unsigned long GetDataSize() const override;
  void GetData(char *out) const override;
  void SetData(const char *data) override;

  unsigned long GetErrorSize() const;
  void GetError(char *out) const;
  unsigned long GetFaultSize() const;
  void GetFault(char *out) const;

 private:
  friend class impl::MessageReader;  // fills the fields from XML

  char *m_error;
  char *m_fault;
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_ERRORMESSAGE_H
