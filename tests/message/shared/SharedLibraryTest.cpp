// Links libkestro.so alone, as a host does: the exported classes work through
// it and the library-internal ones are not visible. The process is
// configured by ConfigurationThroughTheLibrary for the rest of its life.
#include <dlfcn.h>
#include <link.h>

#include <string>

#include <gtest/gtest.h>

#include <memory>

#include "kestro/Kestro.h"

namespace {

using ostrel::kestro::api5::EndPoint;
using ostrel::kestro::api5::INVALID_ENDPOINT;

// The handle of the loaded libkestro.so.
void *LibraryHandle() {
  std::string path;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *found) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("/libkestro.so") == std::string::npos) return 0;
        *static_cast<std::string *>(found) = name;
        return 1;
      },
      &path);
  return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

class SharedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    m_handle = LibraryHandle();
    ASSERT_NE(m_handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (m_handle) dlclose(m_handle);
  }
  bool Visible(const char *symbol) const { return dlsym(m_handle, symbol) != nullptr; }

  void *m_handle = nullptr;
};

TEST_F(SharedLibrary, ExportsTheHostInterface) {
  for (const char *symbol : {
           "_ZN6ostrel6kestro4api516INVALID_ENDPOINTE",   // INVALID_ENDPOINT
           "_ZN6ostrel6kestro4api58EndPoint6CreateEPKc",  // EndPoint::Create
           "_ZTVN6ostrel6kestro4api58EndPointE",          // vtable for EndPoint
           "_ZTIN6ostrel6kestro4api513KestroMessageE",    // typeinfo for KestroMessage
           "_ZN6ostrel6kestro4api513KestroMessage11TYPE_PREFIXE",
           "_ZTIN6ostrel6kestro4api512SuiteMessageE",  // typeinfo for SuiteMessage
           // The dispatcher's statics, its two interfaces and the listener
           // interface hosts implement (typeinfo for dynamic_cast, vtables).
           "_ZN6ostrel6kestro4api524IKestroMessageDispatcher9SetConfigEPKcS4_",
           "_ZN6ostrel6kestro4api524IKestroMessageDispatcher9GetConfigEPPcS4_",
           "_ZN6ostrel6kestro4api524IKestroMessageDispatcher11GetInstanceEPPS2_",
           "_ZN6ostrel6kestro4api524IKestroMessageDispatcher15ReleaseInstanceEv",
           "_ZTIN6ostrel6kestro4api524IKestroMessageDispatcherE",
           "_ZTIN6ostrel6kestro4api531IKestroMessageDispatcherControlE",
           "_ZTIN6ostrel6kestro4api522IKestroMessageListenerE",
           "_ZTVN6ostrel6kestro4api522IKestroMessageListenerE",
           "_ZN6ostrel6kestro4api522IKestroMessageListenerD2Ev",
       }) {
    EXPECT_TRUE(Visible(symbol)) << symbol;
  }
}

TEST_F(SharedLibrary, HidesTheInternals) {
  for (const char *symbol : {
           // KestroMessageCommon::GetStringSize(char const*, bool)
           "_ZN6ostrel6kestro4impl19KestroMessageCommon13GetStringSizeEPKcb",
           // KestroMessageCommon::ParseXml(...)
           "_ZN6ostrel6kestro4impl19KestroMessageCommon8ParseXmlERN8rapidxml12xml_"
           "documentIcEEPKcRSt6vectorIcSaIcEE",
           // MeasureXmlNesting(char const*, unsigned long)
           "_ZN6ostrel6kestro4impl17MeasureXmlNestingEPKcm",
           // typeinfo for the control messages, which only the library uses
           "_ZTIN6ostrel6kestro4impl14ControlMessageE",
           "_ZTIN6ostrel6kestro4impl22ControlResponseMessageE",
           "_ZTIN6ostrel6kestro4impl16LaunchAppMessageE",
           // EncodeBase64Text(std::string const&)
           "_ZN6ostrel6kestro4impl16EncodeBase64TextERKNSt7__cxx1112basic_stringIcSt11char_"
           "traitsIcESaIcEEE",
           // The dispatcher's class, its event listener and its statics.
           "_ZTIN6ostrel6kestro4impl23KestroMessageDispatcherE",
           "_ZTVN6ostrel6kestro4impl23KestroMessageDispatcherE",
           "_ZTIN6ostrel6kestro4impl17MIVOEventListenerE",
           "_ZN6ostrel6kestro4impl17DispatcherStatics3GetEv",
           // The broker connection.
           "_ZN6ostrel6kestro10servicemgr17IXWServiceManager8InstanceEv",
           "_ZTIN6ostrel6kestro10servicemgr16XWServiceManagerE",
           // The foundation: QKMutex::Lock(), IQKString::UTF8String(char const*).
           "_ZN12qkfoundation6thread7QKMutex4LockEv",
           "_ZN12qkfoundation4data9IQKString10UTF8StringEPKc",
       }) {
    EXPECT_FALSE(Visible(symbol)) << symbol;
  }
}

TEST(SharedLibraryUse, EndPointRoundTrip) {
  EndPoint endPoint;
  endPoint.SetId("1");
  endPoint.SetAppId("com.example.host");
  endPoint.SetAppVersion("1.0");
  std::string xml(endPoint.GetXmlSize(), '\0');
  endPoint.ToXml(&xml[0]);
  EXPECT_EQ(EndPoint::Create(xml.c_str()), endPoint);
  EXPECT_EQ(EndPoint::Create("garbage"), INVALID_ENDPOINT);
}

TEST(SharedLibraryUse, FactoryMakesTheExportedKinds) {
  using ostrel::kestro::api5::KestroMessage;
  using ostrel::kestro::api5::MessageUtil;
  std::unique_ptr<KestroMessage> list(MessageUtil::CreateMessageByType("kestro.GetEndPoints"));
  EXPECT_NE(dynamic_cast<ostrel::kestro::impl::GetEndPointsMessage *>(list.get()), nullptr);
  std::unique_ptr<KestroMessage> error(
      MessageUtil::CreateMessage("<message><type>kestro.ErrorMessage</type><appId/><appVersion/>"
                                 "<data><error>E</error><fault/></data></message>"));
  const auto *typed = dynamic_cast<const ostrel::kestro::api5::ErrorMessage *>(error.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetErrorSize(), 2u);
}

// A listener as a host writes one, against the exported interface alone.
class HostListener : public ostrel::kestro::api5::IKestroMessageListener {
 public:
  void HandleMessage(const ostrel::kestro::api5::KestroMessage *) override { ++m_calls; }
  int m_calls = 0;
};

TEST(SharedLibraryUse, ConfigurationThroughTheLibrary) {
  using ostrel::kestro::api5::IKestroMessageDispatcher;
  EXPECT_EQ(IKestroMessageDispatcher::GetInstance(nullptr), MESSAGE_ERROR_INVALID_ARGUMENT);
  if (IKestroMessageDispatcher::GetConfig(nullptr, nullptr) == MESSAGE_ERROR_NOT_CONFIGURED) {
    EXPECT_EQ(IKestroMessageDispatcher::SetConfig("com.example.Shared", "1.0"), MESSAGE_ERROR_NONE);
  }
  char *appId = nullptr;
  ASSERT_EQ(IKestroMessageDispatcher::GetConfig(&appId, nullptr), MESSAGE_ERROR_NONE);
  EXPECT_STREQ(appId, "com.example.Shared");
  // A host's listener is made, called and destroyed through the exported
  // interface.
  auto *host = new HostListener;
  std::unique_ptr<ostrel::kestro::api5::IKestroMessageListener> listener(host);
  ostrel::kestro::api5::SuiteMessage message("kestro.SuiteMessage.probe");
  listener->HandleMessage(&message);
  EXPECT_EQ(host->m_calls, 1);
}

TEST(SharedLibraryUse, DynamicCastAcrossTheLibrary) {
  using ostrel::kestro::api5::KestroMessage;
  using ostrel::kestro::api5::SuiteMessage;
  SuiteMessage message("kestro.SuiteMessage.host");
  message.SetPayload("payload");
  std::unique_ptr<KestroMessage> clone(message.Clone());
  const SuiteMessage *suite = dynamic_cast<const SuiteMessage *>(clone.get());
  ASSERT_NE(suite, nullptr);
  EXPECT_EQ(suite->GetPayloadSize(), 8u);
}

}  // namespace
