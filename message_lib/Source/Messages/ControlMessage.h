#ifndef KESTRO_MESSAGES_CONTROLMESSAGE_H
#define KESTRO_MESSAGES_CONTROLMESSAGE_H

#include <string>

#include "Messages/XmlDocument.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

// The base of the messages exchanged with the broker itself. Their own content
// is a small XML fragment (the decoded payload) carried Base64-encoded in a
// fixed data element.
class ControlMessage : public api5::KestroMessage {
 public:
  ~ControlMessage() override;

  unsigned long GetDataSize() const override;
  void GetData(char *out) const override;
  // Decodes the payload and hands "<payload>" + fragment + "</payload>" to
  // SetDecodedPayloadData; a KVL9_BASE64 payload changes nothing.
  void SetData(const char *data) override;
  // The same from a parsed data element (null: nothing changes).
  void ReadData(const XmlNode *data);

  virtual std::string GetEncodedPayload() const;
  virtual std::string GetDecodedPayload() const = 0;
  virtual void SetDecodedPayloadData(const std::string &payload) = 0;

 protected:
  ControlMessage();

 private:
  // The decoded payload wrapped in a payload element; false when the data
  // element lacks a child or holds a KVL9_BASE64 payload.
  static bool ReadPayload(const XmlNode *data, std::string &payload);
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_CONTROLMESSAGE_H
