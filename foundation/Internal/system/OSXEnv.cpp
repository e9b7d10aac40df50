#include "system/OSXEnv.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "__posix__/Posix.h"
#include "__posix__/QKUserAccount.h"
#include "base/QKAssert.h"
#include "base/QKExceptions.h"
#include "base/QKStaticInstance.h"
#include "data/IQKEncoding.h"
#include "data/IQKList.h"
#include "data/IQKMutableMap.h"
#include "data/IQKString.h"
#include "data/QKStringLiteral.h"
#include "io/IQKPath.h"
#include "system/PosixError.h"
#include "thread/QKSynchronized.h"

namespace qkfoundation {
namespace system {

using base::QKAssert;
using base::QKRef;
using data::IQKEncoding;
using data::IQKList;
using data::IQKMutableMap;
using data::IQKString;
using posix::Posix;
using thread::QKSynchronized;

namespace {

void Redirect(IQKString *path, IQKString *mode, FILE *stream, const char *streamName) {
  QKAssert::CheckNotNull(path);
  QKAssert::CheckNotNull(mode);
  char file[Posix::kMaxPath];
  Posix::Makepath(path, file);
  const char *how = mode->UTF8String();
  if (!freopen(file, how, stream)) {
    PosixError::Throw(errno, "freopen('%s', '%s', %s) failed", file, how, streamName);
  }
}

// An owned string of NUL-terminated UTF-8 bytes.
QKRef<IQKString> FromUTF8(const char *text) {
  return IQKString::Create(text, IQKEncoding::UTF8());
}

QKRef<IQKString> FromUTF8(const char *text, std::size_t length) {
  return IQKString::Create(text, length, IQKEncoding::UTF8());
}

// The user name becomes a component of paths under /tmp.
bool IsSafePathComponent(const std::string &name) {
  return name != "." && name != ".." && name.find('/') == std::string::npos;
}

IQKString *UnderHome(IQKString *home, IQKString *relative, IQKString *sub) {
  IQKString *directory = io::IQKPath::Concat(home, relative);
  return sub ? io::IQKPath::Concat(directory, sub) : directory;
}

}  // namespace

IQKEnvironment *IQKEnvironment::Instance() {
  // Immortal: threads may still ask for it while the process exits.
  return QKStaticInstance<OSXEnv>();
}

OSXEnv::~OSXEnv() {
  IQKType::Release(arguments_);
}

int OSXEnv::ProcessId() {
  return static_cast<int>(Posix::Getpid());
}

void OSXEnv::RedirectStdInput(IQKString *path, IQKString *mode) {
  Redirect(path, mode, stdin, "stdin");
}

void OSXEnv::RedirectStdOutput(IQKString *path, IQKString *mode) {
  Redirect(path, mode, stdout, "stdout");
}

void OSXEnv::RedirectStdError(IQKString *path, IQKString *mode) {
  Redirect(path, mode, stderr, "stderr");
}

IQKList *OSXEnv::ProcessArguments() {
  QKSynchronized lock(this);
  if (!arguments_) {
    const int count = Posix::NSGetArgc();
    char **argv = Posix::NSGetArgv();
    std::vector<QKRef<IQKString>> owned;
    std::vector<IQKType *> items;
    owned.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count && argv[i]; ++i) {
      owned.push_back(FromUTF8(argv[i]));
      items.push_back(owned.back().Get());
    }
    arguments_ = IQKList::Create(static_cast<int>(items.size()), items.data()).Detach();
  }
  return arguments_;
}

IQKString *OSXEnv::MainExecutable() {
  char path[1024];
  uint32_t size = sizeof path;
  Posix::NSGetExecutablePath(path, &size);
  return IQKString::UTF8String(path);
}

IQKString *OSXEnv::Get(IQKString *name, IQKString *defaultValue) {
  QKAssert::CheckNotNull(name);
  const char *key = name->UTF8String();
  QKSynchronized lock(this);
  const char *value = getenv(key);
  return value ? IQKString::UTF8String(value) : defaultValue;
}

void OSXEnv::Set(IQKString *name, IQKString *value) {
  QKAssert::CheckNotNull(name);
  const char *key = name->UTF8String();
  const char *text = value ? value->UTF8String() : nullptr;
  QKSynchronized lock(this);
  if (text) {
    Posix::Setenv(key, text, true);
  } else {
    Posix::TryUnsetenv(key);
  }
}

IQKMutableMap *OSXEnv::Snapshot() {
  IQKMutableMap *snapshot = IQKMutableMap::Map(0);
  QKSynchronized lock(this);
  for (char **entry = Posix::NSGetEnviron(); *entry; ++entry) {
    const char *equals = std::strchr(*entry, '=');
    if (!equals) continue;
    QKRef<IQKString> key = FromUTF8(*entry, static_cast<std::size_t>(equals - *entry));
    QKRef<IQKString> value = FromUTF8(equals + 1);
    snapshot->Add(key, value);  // keeps the first of two equal names
  }
  return snapshot;
}

IQKString *OSXEnv::WorkingDirectory() {
  char path[1024];
  Posix::Getcwd(path, sizeof path);
  return IQKString::UTF8String(path);
}

void OSXEnv::SetWorkingDirectory(IQKString *path) {
  QKAssert::CheckNotNull(path);
  char directory[Posix::kMaxPath];
  Posix::Makepath(path, directory);
  Posix::Chdir(directory);
}

IQKString *OSXEnv::TempDirectory() {
  return Get(QK_LITERAL("TMPDIR"), QK_LITERAL("/tmp"));
}

IQKString *OSXEnv::NullDevice() {
  return QK_LITERAL("/dev/null");
}

IQKString *OSXEnv::UserName() {
  std::string name = posix::QKRealUserAccount().name;
  if (name.empty()) name = posix::QKLoginName();
  if (name.empty()) base::QKNullPtr::Throw();
  if (!IsSafePathComponent(name)) {
    base::QKIllegalState::Throw("Unsafe user name: '%s'", name.c_str());
  }
  return IQKString::UTF8String(name.c_str());
}

IQKString *OSXEnv::UserHome() {
  const posix::QKUserAccount account = posix::QKRealUserAccount();
  if (account.home.empty()) return QK_LITERAL("/var/empty");
  return IQKString::UTF8String(account.home.c_str());
}

IQKString *OSXEnv::GetAppDataDirectory(IQKString *sub) {
  return UnderHome(UserHome(), QK_LITERAL("Library/Application Support"), sub);
}

IQKString *OSXEnv::GetCachesDirectory(IQKString *sub) {
  return UnderHome(UserHome(), QK_LITERAL("Library/Caches"), sub);
}

}  // namespace system
}  // namespace qkfoundation
