#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12, and nothing when it is all there.
#   scripts/install-deps.sh [test|package]   the command's extras too (the MSVC-mode host toolchain)
set -euo pipefail

packages=(
  cmake ninja-build g++-multilib
  g++-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  libpng-dev:i386 libtiff-dev:i386 zlib1g-dev:i386
  clang-14 libclang-rt-14-dev
)
wine_packages=(wine wine32:i386)
# lld-link-14 and llvm-dlltool-14: hosts built as MSVC builds them, and the MSVC-style .lib.
case "${1:-}" in
  test|package) packages+=(lld-14 llvm-14) ;;
esac

missing=()
for p in "${packages[@]}" "${wine_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
fi
# A package list that predates the i386 architecture, or none at all, needs an update first.
if ! apt-cache policy libgtest-dev:i386 2>/dev/null | grep -q 'Candidate: [0-9]'; then
  $sudo apt-get update -qq
fi
$sudo apt-get install -y -qq "${packages[@]}" >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${wine_packages[@]}" >/dev/null
