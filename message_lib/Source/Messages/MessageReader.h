#ifndef KESTRO_MESSAGES_MESSAGEREADER_H
#define KESTRO_MESSAGES_MESSAGEREADER_H

#include "Messages/KestroMessageCommon.h"
#include "Messages/XmlDocument.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace api5 {
class ErrorMessage;
class SuiteMessage;
}  // namespace api5

namespace impl {

class GetEndPointsMessage;

// Reads parsed XML into messages: the data elements that each class's SetData
// has parsed, and whole envelopes for MessageUtil::CreateMessage. A friend of
// the exported message classes, whose fields it fills.
//
// Each reader builds every new field before it touches the message, so a
// failed allocation leaves the message as it was.
class MessageReader {
 public:
  using Reprint = KestroMessageCommon::Reprint;

  MessageReader() = delete;

  // MessageUtil::CreateMessage. With Reprint::kPrint the data element is
  // printed back and handed to SetData as text, and every endpoint printed
  // back and parsed again, as the format describes; with Reprint::kDirect the
  // envelope's parsed data element is read in place and gives the same
  // message.
  static api5::KestroMessage *ReadEnvelope(const char *xml, Reprint how);

  // The SetData of each class, from its parsed data element (null: nothing
  // changes).
  static void ReadData(api5::SuiteMessage &message, XmlNode *data, Reprint how);
  static void ReadData(api5::ErrorMessage &message, const XmlNode *data);
  static void ReadData(GetEndPointsMessage &message, XmlNode *data, Reprint how);

  // SetData of the message's class with the text of `data`, which it parses
  // first; how endpoints are read as above.
  static void SetData(api5::KestroMessage &message, const char *data, Reprint how);
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_MESSAGEREADER_H
