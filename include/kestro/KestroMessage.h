#ifndef KESTRO_KESTROMESSAGE_H
#define KESTRO_KESTROMESSAGE_H

#include "kestro/KestroExport.h"
#include "kestro/MessageScope.h"

namespace ostrel {
namespace kestro {
namespace api5 {

class MessageUtil;

// The base of every message: type, scope, application id and version, and a
// data element whose form depends on the kind of message. ToXml writes the
// whole message (the envelope).
//
// Size-then-copy accessors as for EndPoint. Messages own their texts; copies
// are deep; Clone returns a heap copy that the caller deletes.
class KESTRO_EXPORT KestroMessage {
 public:
  // "kestro.", the common beginning of every type text.
  static const char *const TYPE_PREFIX;

  virtual ~KestroMessage();
  virtual KestroMessage *Clone() const = 0;
  virtual unsigned long GetDataSize() const = 0;
  virtual void GetData(char *out) const = 0;
  // Replaces the kind-specific fields from a data element; input that cannot
  // be read leaves the message unchanged.
  virtual void SetData(const char *data) = 0;
  virtual unsigned long GetXmlSize() const;
  virtual void ToXml(char *out) const;

  unsigned long GetTypeSize() const;
  void GetType(char *out) const;
  MessageScope GetScope() const;
  unsigned long GetAppIdSize() const;
  void GetAppId(char *out) const;
  unsigned long GetAppVersionSize() const;
  void GetAppVersion(char *out) const;

  // Assignment never changes the target's type, scope, application id or
  // version; each message class assigns only the fields it declares.
  KestroMessage &operator=(const KestroMessage &other);

 protected:
  KestroMessage();
  KestroMessage(const KestroMessage &other);
  void SetType(const char *type);

 private:
  friend class MessageUtil;

  MessageScope m_scope;
  char *m_type;
  char *m_appId;
  char *m_appVersion;
};

}  // namespace api5
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_KESTROMESSAGE_H
