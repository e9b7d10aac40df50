#!/usr/bin/env python3
"""Checks the layer rules of the tree: which folder may include which,
where system headers and system calls may appear, and the include guards of
the message model's and the dispatcher's headers.

    scripts/check-layers.py [root]

Prints one line per violation ("path:line: what") and exits 1 when there is
any. What it checks, on every C++ file (.h, .hpp, .cpp, .cc) that git tracks
or does not ignore:

1. Includes between areas. A quoted include is looked up beside the file,
   then under each include root; the file it names belongs to an area, and
   the including file's area must allow that area (AREAS, ALLOWED). A quoted
   include found nowhere in the tree is an error too.
2. Headers of the outside world. An angle include is a standard header (the
   C++ library, the C library), a library the build links (rapidxml, libb64,
   GoogleTest, Google Benchmark, the C++ ABI runtime) or else a system header.
   The exported headers may include standard headers only; system headers may
   appear only in a platform folder (a path with a __posix__ or __linux__
   component) or in an area that SYSTEM_FREE lists.
3. System calls. Outside the platform folders and SYSTEM_FREE areas, no code
   calls a function of SYSTEM_CALLS (the POSIX and Linux calls the platform
   layers wrap), with or without a leading "::"; comments and string literals
   are not read. A member call (".close(", "->close(") or a qualified name
   ("std::signal(") is not such a call, nor is a name without "::" that the
   file declares as a variable or parameter ("Reader read", "Type write(x);").

4. Include guards. A header of include/kestro/ or message_lib/Source/ opens
   with the guard of its path below that folder: "KESTRO_", then the folder
   names and the file name in capitals joined by "_", then "_H", with the
   underscores around a platform folder's name dropped
   (Messages/XmlDocument.h: KESTRO_MESSAGES_XMLDOCUMENT_H;
   __linux__/UserPreferences.h: KESTRO_LINUX_USERPREFERENCES_H).

To add a folder, give it an area in AREAS (the first matching pattern wins)
and a line in ALLOWED.
"""

import os
import re
import subprocess
import sys

# Areas, first match wins: (name, regular expression on the path from the root).
AREAS = [
    ("exported", r"include/kestro/"),
    # The XML and base64 helpers below the message classes.
    ("xml", r"message_lib/Source/Messages/(XmlDocument|XmlNesting|XmlEscape|Base64Text)\.(h|cpp)$"),
    ("model", r"message_lib/Source/(Messages/|EndPoint\.cpp$|MessageUtil\.cpp$)"),
    # Subsystem 3: the dispatcher and the broker connection.
    ("dispatcher", r"message_lib/Source/"),
    ("foundation", r"foundation/Internal/"),
    ("broker", r"broker/"),
    ("examples", r"examples/"),
    ("bench", r"bench/"),
    ("fuzz", r"fuzz/"),
    ("tests", r"tests/"),
]

ANY = "*"

# Which areas each area may include (its own always).
ALLOWED = {
    "exported": [],
    "xml": [],
    "model": ["xml", "exported"],
    "foundation": [],
    "dispatcher": ["model", "xml", "exported", "foundation"],
    "broker": ["model", "xml", "exported", "foundation"],
    "examples": ["exported"],
    "bench": ANY,
    "fuzz": ANY,
    "tests": ANY,
}

# Areas that may use system headers and calls anywhere, not only in
# platform folders.
SYSTEM_FREE = {"examples", "bench", "fuzz", "tests"}

# Where quoted includes are looked up after the including file's folder.
INCLUDE_ROOTS = ["foundation/Internal", "message_lib/Source", "broker/Source", "include", "tests/support"]

PLATFORM_FOLDERS = {"__posix__", "__linux__"}

CXX_HEADERS = set("""
algorithm any array atomic bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg cstddef
cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd
iostream istream iterator limits list locale map memory memory_resource mutex new numeric
optional ostream queue random ratio regex scoped_allocator set shared_mutex sstream stack
stdexcept streambuf string string_view system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector
""".split())

C_HEADERS = set("""
assert.h ctype.h errno.h float.h inttypes.h limits.h locale.h math.h stdarg.h stdbool.h
stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())

# Libraries the build links, by header or header folder.
LIBRARY_HEADERS = re.compile(r"^(rapidxml/|b64/|gtest/|gmock/|benchmark/|cxxabi\.h$)")

SYSTEM_CALLS = set("""
open openat close read write pread pwrite readv writev lseek stat lstat fstat fstatat statfs
fstatfs mkdir rmdir unlink unlinkat rename link symlink readlink realpath access chmod
fchmod chown fchown umask truncate ftruncate fsync flock lockf fcntl ioctl dup dup2 dup3
pipe pipe2 chdir getcwd chroot opendir fdopendir readdir closedir fts_open fts_read
fts_children fts_close mmap munmap madvise mprotect
socket socketpair bind listen accept accept4 connect send recv sendto recvfrom sendmsg
recvmsg setsockopt getsockopt getsockname getpeername shutdown poll ppoll select
epoll_create epoll_create1 epoll_ctl epoll_wait getaddrinfo freeaddrinfo inet_pton
inet_ntop
fork vfork execv execve execvp execl execlp waitpid wait4 kill getpid getppid getuid
geteuid getgid getegid setuid setgid setgroups getlogin_r getpwuid_r getpwnam_r posix_spawn
posix_spawnp prctl syscall setenv unsetenv putenv sysconf _exit
pthread_create pthread_join pthread_detach pthread_self pthread_equal pthread_exit
pthread_cancel pthread_kill pthread_setname_np pthread_getname_np pthread_key_create
pthread_setspecific pthread_getspecific pthread_mutex_init pthread_mutex_destroy
pthread_mutex_lock pthread_mutex_trylock pthread_mutex_unlock pthread_cond_init
pthread_cond_destroy pthread_cond_wait pthread_cond_timedwait pthread_cond_signal
pthread_cond_broadcast pthread_attr_init pthread_attr_destroy pthread_getschedparam
pthread_setschedparam sched_yield sched_get_priority_max sched_get_priority_min
nanosleep usleep sleep clock_gettime clock_nanosleep gettimeofday localtime_r gmtime_r
sigaction sigprocmask pthread_sigmask signal raise
ftok semget semctl semop
dlopen dlsym dlclose dladdr dlerror backtrace backtrace_symbols backtrace_symbols_fd
strerror_r
""".split())

# Folders whose headers carry include guards named after their path.
GUARDED = ["include/kestro/", "message_lib/Source/"]

CALL = re.compile(r"(?:^|(?<=[^\w.>:]))(::)?([a-z_][a-z0-9_]*)\s*\(")
# Text before a name that makes it a declaration: a type, maybe & or *.
DECLARATION_BEFORE = re.compile(r"(\w+)(?:\s*[&*]+\s*|\s+)$")
NOT_TYPES = {"return", "else", "do", "case", "throw", "new", "delete", "sizeof"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def area_of(path):
    for name, pattern in AREAS:
        if re.match(pattern, path):
            return name
    return None


def in_platform_folder(path):
    return any(part in PLATFORM_FOLDERS for part in path.split("/")[:-1])


def strip_comments_and_strings(text):
    """The text with comments and string and character literals blanked,
    lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def declared_names(code):
    """The names the code declares as variables or parameters ("Reader read",
    "Write &&write", "Type name(args);")."""
    names = set()
    for m in re.finditer(r"(\w+)(?:\s*[&*]+\s*|\s+)([a-z_][a-z0-9_]*)\s*[,;=)\[({]", code):
        if m.group(1) not in NOT_TYPES and m.group(2) in SYSTEM_CALLS:
            names.add(m.group(2))
    return names


def expected_guard(path):
    for folder in GUARDED:
        if path.startswith(folder) and path.endswith(".h"):
            parts = path[len(folder):-2].split("/")
            return "KESTRO_" + "_".join(p.strip("_").upper() for p in parts) + "_H"
    return None


def guard_problem(path, text):
    expected = expected_guard(path)
    if expected is None:
        return None
    m = re.search(r"^\s*#\s*ifndef\s+(\w+)\s*\n\s*#\s*define\s+(\w+)", text, re.M)
    if not m or m.group(1) != expected or m.group(2) != expected:
        found = m.group(1) if m else "none"
        return f"{path}:1: include guard {found}, expected {expected}"
    return None


def resolve(root, including, name):
    candidates = [os.path.join(os.path.dirname(including), name)]
    candidates += [os.path.join(r, name) for r in INCLUDE_ROOTS]
    for candidate in candidates:
        if os.path.isfile(os.path.join(root, candidate)):
            return os.path.normpath(candidate)
    return None


def tracked_sources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others",
                             "--exclude-standard"], check=True, capture_output=True, text=True)
    return sorted(p for p in listed.stdout.splitlines()
                  if p.endswith((".h", ".hpp", ".cpp", ".cc")) and os.path.isfile(os.path.join(root, p)))


def check(root):
    problems = []
    for path in tracked_sources(root):
        area = area_of(path)
        if area is None:
            continue
        system_free = area in SYSTEM_FREE or in_platform_folder(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        guard = guard_problem(path, text)
        if guard:
            problems.append(guard)
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            if kind == '"':
                target = resolve(root, path, name)
                if target is None:
                    problems.append(f"{path}:{number}: \"{name}\" is not in the tree")
                    continue
                target_area = area_of(target)
                allowed = ALLOWED[area]
                if target_area != area and allowed != ANY and target_area not in allowed:
                    problems.append(f"{path}:{number}: {area} includes {target_area} ({target})")
            elif name in CXX_HEADERS or name in C_HEADERS:
                continue
            elif area == "exported":
                problems.append(f"{path}:{number}: exported header includes <{name}>")
            elif not system_free and not LIBRARY_HEADERS.match(name):
                problems.append(f"{path}:{number}: system header <{name}> outside a platform folder")
        if system_free:
            continue
        code = strip_comments_and_strings(text)
        declared = declared_names(code)
        for number, line in enumerate(code.splitlines(), 1):
            if line.lstrip().startswith("#"):
                continue
            for call in CALL.finditer(line):
                qualified, name = call.groups()
                if name not in SYSTEM_CALLS:
                    continue
                if not qualified:
                    before = DECLARATION_BEFORE.search(line[:call.start()])
                    if name in declared or (before and before.group(1) not in NOT_TYPES):
                        continue
                problems.append(f"{path}:{number}: system call {name}() outside a platform folder")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layer rule violation(s)", file=sys.stderr)
        return 1
    print("layer rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
