#!/usr/bin/env bash
# Installs a build into a private prefix and builds the README's example
# against that copy the three ways a host does (find_package, pkg-config in
# CMake, pkg-config on a compiler line), then runs each program, from its
# build folder and from its own install folder, without LD_LIBRARY_PATH.
#   consume_installed.sh SOURCE_DIR BUILD_DIR CXX [SANITIZERS]
set -euo pipefail

source_dir="$1"
build_dir="$2"
cxx="$3"
sanitize="${4:-}"

work="$(mktemp -d "${TMPDIR:-/tmp}/kestro-install-XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
log="$work/log"

fail() {
  echo "FAIL: $*" >&2
  [ -s "$log" ] && tail -n 40 "$log" >&2
  exit 1
}
# Runs a command with its output in the log; shows the log when it fails.
quietly() {
  "$@" >"$log" 2>&1 || fail "$*"
}

flags=""
if [ -n "$sanitize" ]; then
  flags="-fsanitize=$sanitize -fno-omit-frame-pointer"
fi

quietly cmake --install "$build_dir" --prefix "$prefix"

# The library with its soname links, and only the exported headers.
lib="$prefix/lib"
[ "$(readlink "$lib/libkestro.so")" = libkestro.so.5 ] || fail "libkestro.so does not link to libkestro.so.5"
[ "$(readlink "$lib/libkestro.so.5")" = libkestro.so.5.0 ] || fail "libkestro.so.5 does not link to libkestro.so.5.0"
readelf -d "$lib/libkestro.so.5.0" | grep -q 'Library soname: \[libkestro.so.5\]' ||
  fail "libkestro.so.5.0 lacks the soname libkestro.so.5"
installed_headers="$(cd "$prefix/include" && find . -type f | sort)"
exported_headers="$(cd "$source_dir/include" && find . -type f -name '*.h' | sort)"
[ "$installed_headers" = "$exported_headers" ] ||
  fail "installed headers differ from include/: $installed_headers"
for file in lib/cmake/Kestro/KestroConfig.cmake lib/cmake/Kestro/KestroConfigVersion.cmake \
            lib/pkgconfig/kestro.pc; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done

# The broker beside the library, named by both package files.
broker="$prefix/bin/OstrelIPCBroker"
[ -x "$broker" ] || fail "OstrelIPCBroker not installed in bin/"
"$broker" --help >"$log" 2>&1 || fail "the installed broker does not run"
[ "$(PKG_CONFIG_LIBDIR="$lib/pkgconfig" pkg-config --variable=broker kestro)" = "$broker" ] ||
  fail "kestro.pc does not name $broker"

# The README's example, as a host would copy it.
awk '/^## Example/ { section = 1 } section && /^```cpp/ { code = 1; next }
     code && /^```/ { exit } code { print }' "$source_dir/README.md" >"$work/example.cpp"
grep -q 'int main' "$work/example.cpp" || fail "no example found in README.md"
expected="file:///tmp/report.txt"

# Runs a program without LD_LIBRARY_PATH; it must load the installed library
# and print the example's payload.
check_runs() {
  local program="$1"
  local loaded
  loaded="$(env -u LD_LIBRARY_PATH ldd "$program" | awk '/libkestro.so/ { print $3 }')"
  [ "$loaded" = "$lib/libkestro.so.5" ] || fail "$program loads '$loaded', not $lib/libkestro.so.5"
  local output
  output="$(env -u LD_LIBRARY_PATH "$program" 2>&1)" || fail "$program exited with $?: $output"
  [ "$output" = "$expected" ] || fail "$program printed '$output', not '$expected'"
}

# Only the private prefix is searched: no package registry, no system folders.
export PKG_CONFIG_LIBDIR="$lib/pkgconfig"
unset PKG_CONFIG_PATH
for consumer in find_package pkg_config; do
  quietly cmake -S "$source_dir/tests/install/$consumer" -B "$work/$consumer" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF \
    -DCMAKE_INSTALL_PREFIX="$work/$consumer-installed" \
    -DKESTRO_EXAMPLE_SOURCE="$work/example.cpp"
  quietly cmake --build "$work/$consumer"
  check_runs "$work/$consumer/example"
  if [ "$consumer" = find_package ]; then
    [ "$(cat "$work/$consumer/broker-path")" = "$broker" ] || fail "Kestro_BROKER is not $broker"
  fi
  quietly cmake --install "$work/$consumer"
  check_runs "$work/$consumer-installed/bin/example"
done

# The compiler line of the README.
# shellcheck disable=SC2046,SC2086
quietly "$cxx" -std=c++17 $flags "$work/example.cpp" -o "$work/example-line" \
  $(pkg-config --cflags --libs kestro) -Wl,-rpath,"$(pkg-config --variable=libdir kestro)"
check_runs "$work/example-line"
echo "installed copy consumed through find_package, pkg-config in CMake and pkg-config on a compiler line"
