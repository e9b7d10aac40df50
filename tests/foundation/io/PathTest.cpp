// The textual path operations.

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include "IoTestSupport.h"
#include "base/QKExceptions.h"
#include "io/IQKFile.h"
#include "io/IQKPath.h"
#include "io/QKFileErrors.h"
#include "system/QKSysError.h"

namespace iotest {
namespace {

using qkfoundation::data::IQKString;
using qkfoundation::io::IQKFile;
using qkfoundation::io::IQKPath;

enum class Op { Filename, Directory, Concat, Extension, AppendExtension, DeleteExtension };

struct PathCase {
  Op op;
  const char *path;
  const char *other;     // second argument of Concat and AppendExtension
  const char *expected;  // null for a null result
};

std::string Name(Op op) {
  switch (op) {
    case Op::Filename:
      return "Filename";
    case Op::Directory:
      return "Directory";
    case Op::Concat:
      return "Concat";
    case Op::Extension:
      return "Extension";
    case Op::AppendExtension:
      return "AppendExtension";
    case Op::DeleteExtension:
      return "DeleteExtension";
  }
  return "?";
}

class PathOperationTest : public IoTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  IQKString *Apply(const PathCase &c) {
    IQKString *path = Str(c.path);
    switch (c.op) {
      case Op::Filename:
        return IQKPath::Filename(path);
      case Op::Directory:
        return IQKPath::Directory(path);
      case Op::Concat:
        return IQKPath::Concat(path, Str(c.other));
      case Op::Extension:
        return IQKPath::Extension(path);
      case Op::AppendExtension:
        return IQKPath::AppendExtension(path, Str(c.other));
      case Op::DeleteExtension:
        return IQKPath::DeleteExtension(path);
    }
    return nullptr;
  }
};

TEST_P(PathOperationTest, Result) {
  const PathCase &c = GetParam();
  IQKString *result = Apply(c);
  if (!c.expected) {
    EXPECT_EQ(result, nullptr) << Utf8(result);
  } else {
    EXPECT_EQ(Utf8(result), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathOperationTest,
    ::testing::Values(
        PathCase{Op::Filename, "a/bc/", nullptr, "bc"}, PathCase{Op::Filename, "bc", nullptr, "bc"},
        PathCase{Op::Filename, "///", nullptr, ""}, PathCase{Op::Filename, "", nullptr, ""},
        PathCase{Op::Filename, "/usr/bin/env", nullptr, "env"},
        PathCase{Op::Directory, "a/b", nullptr, "a"}, PathCase{Op::Directory, "/a", nullptr, "/"},
        PathCase{Op::Directory, "a", nullptr, ""}, PathCase{Op::Directory, "//", nullptr, "/"},
        PathCase{Op::Directory, "", nullptr, ""},
        PathCase{Op::Directory, "/usr/lib/", nullptr, "/usr"}, PathCase{Op::Concat, "", "x", "x"},
        PathCase{Op::Concat, "a/", "x", "a/x"}, PathCase{Op::Concat, "a", "/x", "/x"},
        PathCase{Op::Concat, "a", "x", "a/x"}, PathCase{Op::Concat, "a", "", "a/"},
        PathCase{Op::Extension, "dir.d/file", nullptr, nullptr},
        PathCase{Op::Extension, "a.tar.gz", nullptr, "gz"},
        PathCase{Op::Extension, "name.", nullptr, ""},
        PathCase{Op::Extension, ".profile", nullptr, "profile"},
        PathCase{Op::Extension, "dir/x.txt/", nullptr, "txt"},
        PathCase{Op::Extension, "/", nullptr, nullptr},
        PathCase{Op::Extension, "caf\xC3\xA9.r\xC3\xA9sum\xC3\xA9", nullptr,
                 "r\xC3\xA9sum\xC3\xA9"},
        PathCase{Op::AppendExtension, "a/b/", "txt", "a/b.txt"},
        PathCase{Op::AppendExtension, "/", "x", "/.x"},
        PathCase{Op::AppendExtension, "\xC3\xA9t\xC3\xA9", "gz", "\xC3\xA9t\xC3\xA9.gz"},
        PathCase{Op::DeleteExtension, "a/b.c.d", nullptr, "a/b.c"},
        PathCase{Op::DeleteExtension, "dir.x/file", nullptr, "dir.x/file"},
        PathCase{Op::DeleteExtension, "a.b/", nullptr, "a"}),
    [](const ::testing::TestParamInfo<PathCase> &info) {
      return Name(info.param.op) + std::to_string(info.index);
    });

using PathTest = IoTest;

TEST_F(PathTest, NullArgumentsThrow) {
  using qkfoundation::base::QKNullPtr;
  EXPECT_THROW(IQKPath::Filename(nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::Directory(nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::Concat(Str("a"), nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::Concat(nullptr, Str("a")), QKNullPtr);
  EXPECT_THROW(IQKPath::Extension(nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::AppendExtension(Str("a"), nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::DeleteExtension(nullptr), QKNullPtr);
  EXPECT_THROW(IQKPath::AbsolutePath(nullptr), QKNullPtr);
}

TEST_F(PathTest, TooLongForTheSystem) {
  std::string longPath(1024, 'a');
  EXPECT_EQ(MessageOf<qkfoundation::system::QKSysError>([&] {
              IQKPath::Extension(Str(longPath));
            }).rfind("path too long: '", 0),
            0u);
  EXPECT_EQ(Utf8(IQKPath::Filename(Str(longPath))), longPath);  // text only, no limit
}

TEST_F(PathTest, AbsolutePathOfExistingAndMissingPaths) {
  char real[PATH_MAX];
  ASSERT_NE(::realpath(dir_.Path().c_str(), real), nullptr);
  EXPECT_EQ(Utf8(IQKPath::AbsolutePath(Str(dir_.Path() + "/./"))), real);

  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(Utf8(IQKPath::AbsolutePath(Str("no-such-entry-qkio"))),
            std::string(cwd) + "/no-such-entry-qkio");

  std::string file = dir_ / "file";
  Spit(file, "x");
  EXPECT_THROW(IQKPath::AbsolutePath(Str(file + "/below")), qkfoundation::io::QKFileNotFound);
}

TEST_F(PathTest, SeparatorIsTheInternedSlash) {
  ASSERT_NE(IQKFile::kSeparator, nullptr);
  EXPECT_EQ(Utf8(IQKFile::kSeparator), "/");
  EXPECT_EQ(IQKFile::kSeparator->Copy(), IQKFile::kSeparator);
}

}  // namespace
}  // namespace iotest
