// Requests, results, the peer's exception and the argument checks of the
// service.

#include "NcommTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKMutableMap.h"
#include "data/IQKNumber.h"
#include "ncomm/NCException.h"

namespace ncommtest {
namespace {

using qkfoundation::base::QKIllegalArgument;
using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKMutableMap;
using qkfoundation::data::IQKNumber;
using qkfoundation::ncomm::NCException;

class RequestTest : public qkfoundation::testsupport::PoolTest {};

TEST_F(RequestTest, PairsAreTakenUpToTheFirstNull) {
  IQKType *a = Str("a");
  IQKType *one = IQKNumber::Int(1);
  EXPECT_EQ(INCRequest::Request(Str("c"), nullptr, one, a, one, nullptr)->Params()->Count(), 0);
  EXPECT_EQ(INCRequest::Request(Str("c"), a, nullptr, a, one, nullptr)->Params()->Count(), 0);
  INCRequest *request = INCRequest::Request(Str("c"), a, one, Str("b"), nullptr, Str("d"), one);
  EXPECT_EQ(request->Params()->Count(), 1);
  EXPECT_TRUE(request->Params()->Get(a)->Equals(one));
  EXPECT_THROW(INCRequest::Request(nullptr), QKNullPtr);
}

// A key that the parameter map cannot place.
class UnhashableKey : public IQKType {
 public:
  uint32_t Hash() override { qkfoundation::base::QKIllegalState::Throw("no hash"); }
};

TEST_F(RequestTest, KeyTheMapRefusesPassesOut) {
  QKRef<IQKType> key = qkfoundation::base::QKAdopt<IQKType>(new UnhashableKey());
  EXPECT_EQ(MessageOf<qkfoundation::base::QKIllegalState>([&] {
              INCRequest::Request(Str("c"), Str("a"), Str("1"), key.Get(), Str("2"), nullptr);
            }),
            "no hash");
}

TEST_F(RequestTest, TimeoutAndDescription) {
  INCRequest *request = INCRequest::Request(Str("abc"));
  EXPECT_EQ(request->Timeout(), 0.0);
  EXPECT_EQ(request->Timeout(2.5), request);
  EXPECT_EQ(request->Timeout(), 2.5);
  const std::string text = Text(request->ToString());
  EXPECT_NE(text.find(" { call = abc, params = <"), std::string::npos) << text;
}

TEST_F(RequestTest, ResultKeepsACopyOfItsMap) {
  IQKMutableMap *results = IQKMutableMap::Map(1);
  results->Set(Str("status"), IQKNumber::Int(0));
  INCResult *result = INCResult::Result(Str("abc"), results);
  results->Set(Str("late"), IQKNumber::Int(1));
  EXPECT_EQ(result->Results()->Count(), 1);
  EXPECT_EQ(Text(result->Call()), "abc");
  EXPECT_NE(Text(result->ToString()).find(" { call = abc, results = <"), std::string::npos);
  EXPECT_THROW(INCResult::Result(nullptr, results), QKNullPtr);
  EXPECT_THROW(INCResult::Result(Str("abc"), nullptr), QKNullPtr);
}

TEST_F(RequestTest, PeerExceptionCarriesItsReasonThroughCopies) {
  try {
    NCException::Throw(Str("kBusy"), "%s %d", "queue", 3);
  } catch (NCException &e) {
    NCException copy(e);
    EXPECT_EQ(Text(copy.ReasonCode()), "kBusy");
    EXPECT_EQ(Text(copy.What()), "queue 3");
  }
  NCException none(nullptr, Str("m"));
  EXPECT_EQ(none.ReasonCode(), nullptr);
  // A format the formatter refuses: its own exception comes out.
  EXPECT_EQ(MessageOf<QKIllegalArgument>([] { NCException::Throw(Str("kBusy"), "%y"); }),
            "Invalid format spec");
}

TEST_F(RequestTest, ServiceArgumentsAreChecked) {
  INCChannelFactory *factory = INCChannelFactory::PipeFactory(Str("/nonexistent/peer"));
  EXPECT_THROW(INCService::Service(nullptr, 1, 0), QKNullPtr);
  EXPECT_THROW(INCService::Service(nullptr), QKNullPtr);
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { INCService::Service(factory, 0, 0); }),
            "maxConnections <= 0");
  EXPECT_EQ(MessageOf<QKIllegalArgument>([&] { INCService::Service(factory, 1, -1); }),
            "maxRequests < 0");
  INCService *service = INCService::Service(factory, 1, 0);
  EXPECT_TRUE(service->IsValid());
  EXPECT_THROW(service->Execute(nullptr), QKNullPtr);
  // A factory that cannot connect: its error, and nothing is counted.
  EXPECT_THROW(service->Execute(INCRequest::Request(Str("abc"))), qkfoundation::base::IQKException);
  EXPECT_THROW(service->Execute(INCRequest::Request(Str("abc"))), qkfoundation::base::IQKException);
  service->Dispose(false);
}

}  // namespace
}  // namespace ncommtest
