#!/usr/bin/env bash
# Installs what one ./quillon command needs on Debian 12, and nothing when it is all there.
#   scripts/install-deps.sh [scan|build|bench|fuzz|windows|test|package|all]   (default: all)
# scan needs only the Linux build of the tool; test needs every preset and wine.
set -euo pipefail

# Package sets; a command takes the sets it names below.
build_tools=(cmake ninja-build)
linux_build=(g++-multilib libpng-dev:i386 libtiff-dev:i386 libjpeg-dev:i386 zlib1g-dev:i386)
linux_tests=(libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386)
fuzz_build=(clang-14 libclang-rt-14-dev)
windows_build=(g++-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev)
wine_run=(wine wine32:i386)  # installed without recommends
# lld-link-14 and llvm-dlltool-14: hosts built as MSVC builds them, and the MSVC-style .lib.
msvc_hosts=(lld-14 llvm-14)
format_check=(clang-format-14)  # one pinned version, so that the format test's verdict holds
man_check=(groff-base)          # the tool's test renders its manual page

command=${1:-all}
case "$command" in
  # The linux-i686 preset finds its test and benchmark libraries when it is configured.
  scan) sets=(build_tools linux_build linux_tests) ;;
  build | bench) sets=(build_tools linux_build linux_tests) ;;
  fuzz) sets=(build_tools linux_build linux_tests fuzz_build) ;;
  windows) sets=(build_tools windows_build) ;;
  test | all) sets=(build_tools linux_build linux_tests fuzz_build windows_build wine_run msvc_hosts format_check man_check) ;;
  package) sets=(build_tools linux_build linux_tests fuzz_build windows_build wine_run msvc_hosts) ;;
  *) echo "install-deps: unknown command '$command' (scan, build, bench, fuzz, windows, test, package or all)" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

missing=() missing_plain=()
for set in "${sets[@]}"; do
  declare -n list=$set
  for p in "${list[@]}"; do
    installed "$p" && continue
    if [ "$set" = wine_run ]; then missing_plain+=("$p"); else missing+=("$p"); fi
  done
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_plain[@]} -eq 0 ] && exit 0

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    {
      echo "install-deps: need root or sudo to install: ${missing[*]} ${missing_plain[*]}"
      echo "install-deps: as root, run first:"
      [ $need_i386 -eq 1 ] && echo "    dpkg --add-architecture i386"
      echo "    apt-get update"
      echo "    apt-get install -y ${missing[*]}"
      [ ${#missing_plain[@]} -gt 0 ] && echo "    apt-get install -y --no-install-recommends ${missing_plain[*]}"
    } >&2
    exit 1
  fi
  # sudo drops the environment; env hands the frontend setting through.
  sudo=(sudo env DEBIAN_FRONTEND=noninteractive)
fi
export DEBIAN_FRONTEND=noninteractive

step() { echo "install-deps: $*" >&2; }
# apt's own progress, one line a step, on stderr so that a scan's standard output stays clean.
apt() { "${sudo[@]}" apt-get -o Dpkg::Progress-Fancy=0 -o APT::Color=0 "$@" >&2; }

if [ $need_i386 -eq 1 ]; then
  step "adding the i386 architecture (dpkg --add-architecture i386)"
  "${sudo[@]}" dpkg --add-architecture i386
  step "reading the package lists (apt-get update)"
  apt update -q
elif ! apt-cache policy libpng-dev:i386 2>/dev/null | grep -q 'Candidate: [0-9]'; then
  # A package list that predates the i386 architecture, or none at all, needs an update first.
  step "reading the package lists (apt-get update)"
  apt update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  step "installing ${missing[*]}"
  apt install -y -q "${missing[@]}"
fi
if [ ${#missing_plain[@]} -gt 0 ]; then
  step "installing ${missing_plain[*]} (without recommends)"
  apt install -y -q --no-install-recommends "${missing_plain[@]}"
fi
step "done"
