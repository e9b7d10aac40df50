#ifndef KESTRO_SUITEMESSAGE_H
#define KESTRO_SUITEMESSAGE_H

#include "kestro/EncodingFormat.h"
#include "kestro/EndPoint.h"
#include "kestro/KestroExport.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {
class MessageReader;
}  // namespace impl

namespace api5 {

// A message between applications of the suite: an application-defined type
// beginning with TYPE_PREFIX, an opaque payload kept as Base64 text, the
// sending endpoint and the endpoints it is meant for.
class KESTRO_EXPORT SuiteMessage : public KestroMessage {
 public:
  // "kestro.SuiteMessage.", the beginning of every suite message type.
  static const char *const TYPE_PREFIX;

  explicit SuiteMessage(const char *type);
  SuiteMessage(const SuiteMessage &other);
  SuiteMessage &operator=(const SuiteMessage &other);
  ~SuiteMessage() override;

  KestroMessage *Clone() const override;
  unsigned long GetDataSize() const override;
  void GetData(char *out) const override;
  void SetData(const char *data) override;

  EndPoint GetSource() const;
  void SetSource(const EndPoint &source);
  unsigned long GetDestinationCount() const;
  // Assigns the destinations to the first GetDestinationCount() elements.
  void GetDestinations(EndPoint *out) const;
  void SetDestination(const EndPoint &destination);
  void SetDestinations(const EndPoint *destinations, unsigned long count);

  // Encodes exactly length bytes (NUL bytes included); null clears the payload.
  void SetPayload(const char *bytes, unsigned long length);
  void SetPayload(const char *text);
  // The decoded payload plus a NUL; a KVL9_BASE64 payload reads as "".
  unsigned long GetPayloadSize() const;
  void GetPayload(char *out) const;

  static bool IsSuiteMessage(const KestroMessage &message);

 private:
  friend class impl::MessageReader;  // fills the fields from XML

  char *m_payload;
  EncodingFormat m_payloadEncoding;
  EndPoint m_source;
  EndPoint *m_destinations;
  unsigned long m_destinationCount;
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_SUITEMESSAGE_H
