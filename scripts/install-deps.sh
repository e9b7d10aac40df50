#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, skipping those
# already present. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(cmake ninja-build g++ librapidxml-dev libb64-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          clang-14 libclang-rt-14-dev python3 pkgconf)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
