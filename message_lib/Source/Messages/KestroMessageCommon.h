#ifndef KESTRO_MESSAGES_KESTROMESSAGECOMMON_H
#define KESTRO_MESSAGES_KESTROMESSAGECOMMON_H

#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "kestro/EncodingFormat.h"
#include "kestro/EndPoint.h"
#include "kestro/MessageScope.h"

namespace ostrel {
namespace kestro {
namespace impl {

// Routines that every message class and EndPoint share: owned texts and
// endpoint arrays, the scope and encoding texts, and XML reading. Every
// replacing routine makes its new copy before it frees the old one, so the old
// value stays when the copy cannot be made.
class KestroMessageCommon {
 public:
  KestroMessageCommon() = delete;

  // *field becomes a new copy of src with its NUL (null src: null).
  static void SetString(const char *src, char **field);
  // *field becomes a copy of size bytes, NUL-terminated (null src or size 0: null).
  static void SetString(const char *src, unsigned long size, char **field);
  // Copies src and its NUL ("" for null src); nothing for null dest.
  static void GetString(char *dest, const char *src);
  // Copies exactly size bytes ("" for null src or size 0); nothing for null dest.
  static void GetString(char *dest, const char *src, unsigned long size);
  static unsigned long GetStringSize(const char *s, bool countNul);

  // *field becomes a new array of count endpoints assigned from src (null src
  // or count 0: null); src may be the field's own array.
  static void SetEndPoints(const api5::EndPoint *src, unsigned long count, api5::EndPoint **field);
  static void GetEndPoints(api5::EndPoint *dest, const api5::EndPoint *src, unsigned long count);
  // Exchanges the texts of two endpoints; cannot fail.
  static void SwapEndPoints(api5::EndPoint &a, api5::EndPoint &b) noexcept;
  // Writes the endpoint's XML form without a NUL; returns its end.
  static char *WriteEndPointXml(char *out, const api5::EndPoint &endPoint);

  static std::string GetStlString(const char *s);

  static const char *ScopeText(api5::MessageScope scope);
  static unsigned long GetScopeStrSize(api5::MessageScope scope);
  static void ToScopeStr(api5::MessageScope scope, char *out);
  static const char *EncodingFormatText(api5::EncodingFormat format);
  static unsigned long GetEncodingFormatStrSize(api5::EncodingFormat format);
  static void ToEncodingFormatStr(api5::EncodingFormat format, char *out);
  static api5::EncodingFormat StringToEncodingFormat(const char *text);

  // ParseXmlText of XmlDocument.h: copies text and its NUL into buffer and
  // parses it there into doc (without data nodes); false for a null text, a
  // text nested too deeply, or any failure while parsing but running out of
  // memory (std::bad_alloc). The nodes point into buffer.
  static bool ParseXml(rapidxml::xml_document<char> &doc, const char *text,
                       std::vector<char> &buffer);
  // Every direct "endPoint" child, printed back and read with EndPoint::Create
  // (an incomplete one gives an "INVALID" endpoint).
  static std::vector<api5::EndPoint> ParseEndPointsFromXml(rapidxml::xml_node<char> *parent);

  // How a reader takes the elements that the format prints back and parses
  // again before it reads them (the endpoints of a data element, and in
  // MessageUtil::CreateMessage the data element itself). kPrint does just
  // that and stays as the reference; kDirect reads the parsed element as the
  // parsed-again one reads (ToReprintedForm), without printing or parsing.
  // The differential fuzz target holds the two to each other.
  enum class Reprint { kPrint, kDirect };

  // EndPoint::Create's reading of an "endPoint" element into a new endpoint:
  // false, with nothing changed, when the element or one of its three
  // children is missing. A failed allocation may leave it half read.
  static bool ReadEndPoint(const rapidxml::xml_node<char> *element, api5::EndPoint &endPoint);
  // The source of a data element: its one "endPoint" child read as
  // ParseEndPointsFromXml reads it; the default endpoint when it has none or
  // more than one.
  static api5::EndPoint ReadSourceEndPoint(rapidxml::xml_node<char> *parent, Reprint how);
  // Every "endPoint" child read as ParseEndPointsFromXml reads them, as a new
  // array (null for none); count becomes their number.
  static std::unique_ptr<api5::EndPoint[]> ReadEndPointArray(rapidxml::xml_node<char> *parent,
                                                            Reprint how, unsigned long &count);
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_MESSAGES_KESTROMESSAGECOMMON_H
