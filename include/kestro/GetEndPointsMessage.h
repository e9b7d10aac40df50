#ifndef KESTRO_GETENDPOINTSMESSAGE_H
#define KESTRO_GETENDPOINTSMESSAGE_H

#include "kestro/EndPoint.h"
#include "kestro/KestroExport.h"
#include "kestro/KestroMessage.h"

namespace ostrel {
namespace kestro {
namespace impl {

class GetEndPointsMessageAccess;
class MessageReader;

// The request for the list of endpoints on the bus (with its refresh flag set)
// and the list itself: the endpoint it was made for and the endpoints found.
class KESTRO_EXPORT GetEndPointsMessage : public api5::KestroMessage {
 public:
  // "kestro.GetEndPoints"
  static const char *const TYPE;

  GetEndPointsMessage();
  GetEndPointsMessage(const GetEndPointsMessage &other);
  GetEndPointsMessage &operator=(const GetEndPointsMessage &other);
  ~GetEndPointsMessage() override;

  api5::KestroMessage *Clone() const override;
  unsigned long GetDataSize() const override;
  void GetData(char *out) const override;
  void SetData(const char *data) override;

  unsigned long GetResultCount() const;
  // Assigns the results to the first GetResultCount() elements.
  void GetResult(api5::EndPoint *out) const;
  api5::EndPoint GetSourceEndPoint() const;
  void SetRefreshEndPoints();

 private:
  friend class GetEndPointsMessageAccess;  // the library's own reader of the flag
  friend class MessageReader;              // fills the fields from XML

  api5::EndPoint *m_result;
  api5::EndPoint m_source;
  unsigned long m_resultCount;
  bool m_refreshEndPoints;
};

}  // namespace impl
}  // namespace kestro
}  // namespace ostrel

#endif  // KESTRO_GETENDPOINTSMESSAGE_H
