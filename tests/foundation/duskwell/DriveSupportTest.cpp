// The broker's endpoint names and the factories built for them. Every test
// uses an identifier of its own, so no real broker's endpoint is touched.

#include <unistd.h>

#include "NcommTestSupport.h"
#include "base/QKExceptions.h"
#include "data/IQKList.h"
#include "duskwell/EndpointIdentifiers.h"
#include "duskwell/IQKDriveSupport.h"
#include "duskwell/QZPDriveSupport.h"
#include "ncomm/AgentLauncher.h"
#include "ncomm/PipeFactory.h"
#include "system/IQKEnvironment.h"

namespace ncommtest {
namespace {

using qkfoundation::base::QKNullPtr;
using qkfoundation::data::IQKList;
using qkfoundation::duskwell::EndpointIdentifiers;
using qkfoundation::duskwell::IQKDriveSupport;
using qkfoundation::duskwell::QZPDriveSupport;
using qkfoundation::ncomm::AgentLauncher;

class DriveSupportTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    SetBroker("kestro-nc-test-" + std::to_string(::getpid()));
  }
  void TearDown() override {
    EndpointIdentifiers::SetBroker(nullptr);
    PeerTest::TearDown();
  }
  void SetBroker(const std::string &identifier) {
    identifier_ = identifier;
    EndpointIdentifiers::SetBroker(Str(identifier));
  }
  static std::string User() {
    return Text(qkfoundation::system::IQKEnvironment::Instance()->UserName());
  }
  std::string identifier_;
};

TEST_F(DriveSupportTest, NamesJoinTheIdentifierAndTheUser) {
  IQKDriveSupport *support = IQKDriveSupport::GetQZPInstance();
  EXPECT_EQ(Text(support->PipeName()), "/tmp/" + identifier_ + "-" + User());
  EXPECT_EQ(Text(support->CtrlPipeName()), "/tmp/" + identifier_ + ".ctrl-" + User());
  EXPECT_NE(IQKDriveSupport::GetQZPInstance(), support);
}

TEST_F(DriveSupportTest, ControlIdentifierFollowsTheBrokerOne) {
  EndpointIdentifiers::SetBroker(nullptr);
  EXPECT_EQ(Text(EndpointIdentifiers::Broker()), EndpointIdentifiers::kDefaultBroker);
  EXPECT_EQ(Text(EndpointIdentifiers::Control()),
            std::string(EndpointIdentifiers::kDefaultBroker) + ".ctrl");
}

TEST_F(DriveSupportTest, FactoriesAimAtTheEndpoints) {
  IQKDriveSupport *support = IQKDriveSupport::GetQZPInstance();
  auto *pipes = dynamic_cast<qkfoundation::ncomm::PipeFactory *>(support->NewChannelFactory());
  ASSERT_NE(pipes, nullptr);
  EXPECT_EQ(Text(pipes->Path()), Text(support->PipeName()));

  support->SetAgentExecutable(Str("/opt/broker"));
  IQKList *arguments = IQKList::ListWithArgs(Str("-launchedbykestro x"), nullptr);
  auto *launcher = dynamic_cast<AgentLauncher *>(support->NewLaunchingChannelFactory(arguments));
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(Text(launcher->Executable()), "/opt/broker");
  EXPECT_EQ(launcher->LaunchTimeout(), 120.0);
  EXPECT_TRUE(launcher->Arguments()->Equals(arguments));
  launcher = dynamic_cast<AgentLauncher *>(
      support->NewLaunchingChannelFactory(support->CtrlPipeName(), arguments, 3.0));
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->LaunchTimeout(), 3.0);
}

TEST_F(DriveSupportTest, LaunchingFactoryNeedsAnAgentAndATimeout) {
  IQKDriveSupport *support = IQKDriveSupport::GetQZPInstance();
  IQKList *none = IQKList::List(0, nullptr);
  EXPECT_THROW(support->NewLaunchingChannelFactory(none), QKNullPtr);
  EXPECT_THROW(support->NewLaunchingChannelFactory(support->CtrlPipeName(), none, 3.0), QKNullPtr);
  support->SetAgentExecutable(Str(""));  // accepted here; starting it fails later
  EXPECT_EQ(MessageOf<qkfoundation::base::QKIllegalArgument>(
                [&] { support->NewLaunchingChannelFactory(support->CtrlPipeName(), none, 0.0); }),
            "Bad timeout value: 0.000000");
}

TEST_F(DriveSupportTest, AgentExecutableIsAHeldCopy) {
  QKRef<QZPDriveSupport> support = qkfoundation::base::QKAdopt(new QZPDriveSupport());
  IQKString *first = Str("/opt/broker");
  support->SetAgentExecutable(first);
  EXPECT_EQ(support->AgentExecutable(), first);  // an immutable string's copy is itself
  support->SetAgentExecutable(first);
  EXPECT_EQ(support->AgentExecutable(), first);
  IQKString *equal = Str("/opt/broker");
  support->SetAgentExecutable(equal);
  EXPECT_EQ(support->AgentExecutable(), equal);
  EXPECT_EQ(Text(first), "/opt/broker");  // still valid until the pool drains
  support->SetAgentExecutable(nullptr);
  EXPECT_EQ(support->AgentExecutable(), nullptr);
}

TEST_F(DriveSupportTest, ServiceReachesAPeerAtTheControlEndpoint) {
  if (dir_.Path().rfind("/tmp/", 0) != 0) GTEST_SKIP() << "needs a directory below /tmp";
  // An identifier that puts the endpoints into this test's own directory.
  SetBroker(dir_.Path().substr(5) + "/broker");
  IQKDriveSupport *support = IQKDriveSupport::GetQZPInstance();
  path_ = Text(support->CtrlPipeName());
  ASSERT_EQ(path_.rfind(dir_.Path() + "/", 0), 0u) << path_;
  StartPeer();
  support->SetAgentExecutable(Str(dir_ / "no-broker"));
  QKRef<INCService> service(INCService::Service(
      support->NewLaunchingChannelFactory(
          support->CtrlPipeName(), IQKList::ListWithArgs(Str("-launchedbykestro"), nullptr), 3.0),
      5, 0));
  EXPECT_EQ(IntEntry(service->Execute(INCRequest::Request(Str("mivo.test")))->Results(), "status"),
            0);
  service->Dispose(false);
  EXPECT_EQ(Peer().Calls().at(0).name, "mivo.test");
}

}  // namespace
}  // namespace ncommtest
