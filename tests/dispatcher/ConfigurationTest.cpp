// The configuration and instance functions: the result codes, the stored
// texts, references, refusals and failures while the dispatcher is made.
//
// The configuration lives for the whole process: BeforeConfiguration,
// ConfigurationTakesTheFirstValidTexts and AFailedRegistrationLeavesNothing
// need a process of their own (ctest gives each case one) and skip when
// another test configured it first.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "DispatcherFixture.h"
#include "kestro/SuiteMessage.h"

namespace dispatchertest {
namespace {

using ostrel::kestro::api5::SuiteMessage;

// Stands for "not written" in out-parameters.
char g_untouchedText[] = "untouched";

TEST(Configuration, BeforeConfiguration) {
  if (!ProcessIsUnconfigured()) GTEST_SKIP() << "needs a process of its own (ctest)";
  char *appId = g_untouchedText;
  char *appVersion = g_untouchedText;
  EXPECT_EQ(IKestroMessageDispatcher::GetConfig(&appId, &appVersion), MESSAGE_ERROR_NOT_CONFIGURED);
  EXPECT_EQ(appId, nullptr);
  EXPECT_EQ(appVersion, nullptr);
  EXPECT_EQ(IKestroMessageDispatcher::GetConfig(nullptr, nullptr), MESSAGE_ERROR_NOT_CONFIGURED);

  EXPECT_EQ(IKestroMessageDispatcher::GetInstance(nullptr), MESSAGE_ERROR_INVALID_ARGUMENT);
  auto *dispatcher = reinterpret_cast<IKestroMessageDispatcher *>(&g_untouchedText);
  EXPECT_EQ(IKestroMessageDispatcher::GetInstance(&dispatcher), MESSAGE_ERROR_NOT_CONFIGURED);
  EXPECT_EQ(dispatcher, nullptr);

  // A release without a dispatcher leaves the count at 0.
  IKestroMessageDispatcher::ReleaseInstance();
  IKestroMessageDispatcher::ReleaseInstance();
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
}

TEST(Configuration, ConfigurationTakesTheFirstValidTexts) {
  if (!ProcessIsUnconfigured()) GTEST_SKIP() << "needs a process of its own (ctest)";
  struct Case {
    const char *name;
    const char *appId;
    const char *appVersion;
  };
  const Case refused[] = {
      {"null id", nullptr, "1"},     {"null version", "a", nullptr}, {"both null", nullptr, nullptr},
      {"empty id", "", "1"},         {"empty version", "a", ""},
  };
  for (const Case &c : refused) {
    EXPECT_EQ(IKestroMessageDispatcher::SetConfig(c.appId, c.appVersion),
              MESSAGE_ERROR_INVALID_ARGUMENT)
        << c.name;
    EXPECT_TRUE(ProcessIsUnconfigured()) << c.name;
  }
  // The texts are copied: the caller's buffers may change afterwards. (The
  // fixture's texts, so that the other tests can share the process.)
  std::string appId = kAppId;
  std::string appVersion = kAppVersion;
  EXPECT_EQ(IKestroMessageDispatcher::SetConfig(appId.c_str(), appVersion.c_str()),
            MESSAGE_ERROR_NONE);
  appId.assign(appId.size(), 'x');
  EXPECT_EQ(IKestroMessageDispatcher::SetConfig("com.example.Second", "2.0"),
            MESSAGE_ERROR_ALREADY_CONFIGURED);
  EXPECT_EQ(IKestroMessageDispatcher::SetConfig(nullptr, "2.0"), MESSAGE_ERROR_INVALID_ARGUMENT);

  char *storedId = nullptr;
  char *storedVersion = nullptr;
  ASSERT_EQ(IKestroMessageDispatcher::GetConfig(&storedId, &storedVersion), MESSAGE_ERROR_NONE);
  EXPECT_STREQ(storedId, kAppId);
  EXPECT_STREQ(storedVersion, kAppVersion);
  // The library's own texts, handed out again unchanged; either
  // out-parameter may be null.
  char *again = nullptr;
  EXPECT_EQ(IKestroMessageDispatcher::GetConfig(&again, nullptr), MESSAGE_ERROR_NONE);
  EXPECT_EQ(again, storedId);
  EXPECT_EQ(IKestroMessageDispatcher::GetConfig(nullptr, &again), MESSAGE_ERROR_NONE);
  EXPECT_EQ(again, storedVersion);
}

using FreshProcessTest = InstallTest;

TEST_F(FreshProcessTest, AFailedRegistrationLeavesNothing) {
  if (!ProcessIsUnconfigured()) GTEST_SKIP() << "needs a process of its own (ctest)";
  // An application id that the registration cannot carry (not UTF-8): the
  // broker connection is made, and its registration fails.
  ASSERT_EQ(IKestroMessageDispatcher::SetConfig("\xff\xfe", "1.0"), MESSAGE_ERROR_NONE);
  MakeExecutable(SharedSupportBroker());
  IKestroMessageDispatcher *dispatcher = nullptr;
  EXPECT_EQ(IKestroMessageDispatcher::GetInstance(&dispatcher), MESSAGE_ERROR_FAILED);
  EXPECT_EQ(dispatcher, nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(ReceiveThreads(), 0);
}

using InstanceTest = ConfiguredTest;

TEST_F(InstanceTest, ReferencesShareOneDispatcherUntilTheLastRelease) {
  Obtain();
  IKestroMessageDispatcher *first = dispatcher_;
  Obtain();
  EXPECT_EQ(dispatcher_, first);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 2);
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_EQ(ReceiveThreads(), 1);

  // One release: the dispatcher still works.
  IKestroMessageDispatcher::ReleaseInstance();
  --references_;
  SuiteMessage message("kestro.SuiteMessage.test.Still");
  EXPECT_EQ(dispatcher_->Send(message), MESSAGE_ERROR_NONE);
  // The last: the receive thread is stopped and joined before it returns.
  ReleaseAll();
  EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr);
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);
  EXPECT_EQ(ReceiveThreads(), 0);
  // More releases than references change nothing.
  IKestroMessageDispatcher::ReleaseInstance();
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0);

  // A new pair makes and tears down a new dispatcher.
  Obtain();
  ASSERT_TRUE(Broker().WaitForHeldPolls(1));
  EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 1);
  ReleaseAll();
  EXPECT_EQ(ReceiveThreads(), 0);
}

TEST_F(InstanceTest, RefusedBrokerConnectionsLeaveNothingAndMayBeRetried) {
  struct Case {
    const char *name;
    std::function<void()> refuse;
    std::function<void()> allow;
    KestroMessageErrorCode result;
  };
  const Case cases[] = {
      {"broker update in progress",
       [this] { ASSERT_TRUE(semaphore_.Create(0)); },
       [this] { semaphore_.Remove(); }, MESSAGE_ERROR_BROKER_UPDATING},
      {"broker executable missing",
       [this] { ASSERT_EQ(::unlink(SharedSupportBroker().c_str()), 0); },
       [this] { MakeExecutable(SharedSupportBroker()); },
       MESSAGE_ERROR_BROKER_NOT_FOUND},
      {"a specifier file that cannot be read (a folder, even for root)",
       [this] {
         MakeParents(Root() + kSpecifierFile);
         ASSERT_EQ(::mkdir((Root() + kSpecifierFile).c_str(), 0700), 0);
       },
       [this] { ::rmdir((Root() + kSpecifierFile).c_str()); }, MESSAGE_ERROR_FAILED},
  };
  for (const Case &c : cases) {
    c.refuse();
    auto *dispatcher = reinterpret_cast<IKestroMessageDispatcher *>(&g_untouchedText);
    EXPECT_EQ(IKestroMessageDispatcher::GetInstance(&dispatcher), c.result) << c.name;
    EXPECT_EQ(dispatcher, nullptr) << c.name;
    EXPECT_EQ(DispatcherStatics::Get().dispatcher.load(), nullptr) << c.name;
    EXPECT_EQ(DispatcherStatics::Get().dispatcherRefCount, 0) << c.name;
    EXPECT_EQ(ReceiveThreads(), 0) << c.name;
    c.allow();
    Obtain();
    EXPECT_TRUE(Broker().WaitForHeldPolls(1)) << c.name;
    ReleaseAll();
  }
}

}  // namespace
}  // namespace dispatchertest
