#!/usr/bin/env bash
# Installs what one ./quillon command needs on Debian 12, and nothing when it is all there.
#   scripts/install-deps.sh [scan|serve|build|bench|fuzz|windows|test|package|all]   (default: all)
# scan needs only the Linux build of the tool; test needs every preset and wine.
set -euo pipefail

# Package sets. A new need goes into the set it belongs to, or a set of its own named on the
# lines of the commands below that need it.
build_tools=(cmake ninja-build)
linux_compiler=(g++-multilib)
emulator_libs=(zlib1g-dev:i386)  # the emulated scanner inflates PNG documents
png_reference=(libpng-dev:i386)  # tests and the PNG fuzzer read PNG with libpng, the reference
tiff_reference=(libtiff-dev:i386)  # tests read the TIFF writer's files back with libtiff
tool_libs=(libjpeg-dev:i386)       # quillon-scan's JPEG writer
linux_tests=(libgtest-dev:i386 libgmock-dev:i386)
linux_bench=(libbenchmark-dev:i386 netpbm)  # netpbm: pnmtopng, the benchmark's PNG size yardstick
# quillon-escl: HTTP (with the TLS, zlib and brotli headers its library was built with), XML,
# DNS-SD; its tests: discovery in a namespace of their own, the web page in Chromium.
escl_libs=(libcpp-httplib-dev:i386 libssl-dev:i386 libbrotli-dev:i386 libpugixml-dev:i386
  libavahi-client-dev:i386)
escl_tests=(avahi-daemon avahi-utils dbus iproute2 curl chromium openssl)
fuzz_build=(clang-14 libclang-rt-14-dev)
windows_build=(g++-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev zip)  # zip: the release zips
# Debian's sources of pugixml and cpp-httplib (quillon-escl.exe) and libjpeg-turbo (JPEG),
# fetched and unpacked into .deps/ (scripts/fetch-debian-sources; dpkg-dev unpacks them) and
# built by the cross compilers; NASM assembles libjpeg-turbo's vector code.
windows_sources=(dpkg-dev nasm)
windows_tests=(googletest)  # its sources, built by the cross compilers
wine_run=(wine wine32:i386)
# clang-14, lld-link-14 and llvm-dlltool-14: hosts built as MSVC builds them, and the
# MSVC-style .lib of the release zip.
msvc_hosts=(clang-14 lld-14 llvm-14)
format_check=(clang-format-14)  # one pinned version, so that the format test's verdict holds
man_check=(groff-base)          # the tool's test renders its manual page
memcheck=(valgrind libc6-dbg:i386)  # scans under memcheck; it needs the 32-bit C library's symbols

linux_all=(build_tools linux_compiler emulator_libs tool_libs png_reference tiff_reference escl_libs linux_tests linux_bench)
command=${1:-all}
plain=0  # 1: without Recommends, for the commands that build only what ships
case "$command" in
  scan) sets=(build_tools linux_compiler emulator_libs tool_libs) plain=1 ;;
  serve) sets=(build_tools linux_compiler emulator_libs tool_libs escl_libs) plain=1 ;;
  build | bench) sets=("${linux_all[@]}") ;;
  fuzz) sets=(build_tools linux_compiler emulator_libs png_reference escl_libs fuzz_build) ;;
  windows) sets=(build_tools windows_build windows_sources windows_tests wine_run) ;;
  test | all) sets=("${linux_all[@]}" escl_tests fuzz_build windows_build windows_sources windows_tests wine_run msvc_hosts format_check man_check memcheck) ;;
  package) sets=(build_tools windows_build windows_sources msvc_hosts) plain=1 ;;
  *) echo "install-deps: unknown command '$command' (scan, serve, build, bench, fuzz, windows, test, package or all)" >&2; exit 2 ;;
esac

# The web page's test drives Chromium with playwright-core from the npm registry, at the version
# its package-lock.json pins (no browser download: Debian's Chromium is used).
page_test=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/escl/web
npm_packages() {
  case "$command" in test | all) ;; *) return 0 ;; esac
  [ -f "$page_test/node_modules/playwright-core/package.json" ] && return 0
  if ! command -v npm >/dev/null; then
    echo "install-deps: no npm: the web page's test needs Node.js 20 or later with npm" >&2
    return 0
  fi
  echo "install-deps: installing the web page test's npm packages (npm ci)" >&2
  (cd "$page_test" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund >&2)
}

# The sources the Windows build compiles that Debian ships no mingw build of, once the tools to
# fetch them are there.
debian_sources() {
  case "$command" in windows | test | all | package) ;; *) return 0 ;; esac
  "${BASH_SOURCE[0]%/*}/fetch-debian-sources"
}

# Whole outputs, never a pipe into grep -q: under pipefail the writer's SIGPIPE, once grep has
# seen enough, would count as a failure.
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]; }

declare -A seen=()
missing=() missing_plain=()
for set in "${sets[@]}"; do
  declare -n list=$set
  for p in "${list[@]}"; do
    [ -n "${seen[$p]:-}" ] && continue
    seen[$p]=1
    installed "$p" && continue
    # wine's Recommends are most of a desktop.
    if [ $plain -eq 1 ] || [ "$set" = wine_run ]; then missing_plain+=("$p"); else missing+=("$p"); fi
  done
  unset -n list
done
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_plain[@]} -eq 0 ]; then
  npm_packages
  debian_sources
  exit 0
fi

need_i386=0
[[ $'\n'"$(dpkg --print-foreign-architectures)"$'\n' == *$'\n'i386$'\n'* ]] || need_i386=1

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    {
      echo "install-deps: need root or sudo to install: ${missing[*]} ${missing_plain[*]}"
      echo "install-deps: as root, run first:"
      [ $need_i386 -eq 1 ] && echo "    dpkg --add-architecture i386"
      echo "    apt-get update"
      [ ${#missing[@]} -gt 0 ] && echo "    apt-get install -y ${missing[*]}"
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

# Whether the package lists offer every package named: a list that predates the i386
# architecture, or none at all, does not.
offered() {
  local policy
  policy=$(apt-cache policy "$@" 2>/dev/null) || return 1
  [ "$(grep -c '^  Candidate: [^(]' <<<"$policy")" -eq $# ]
}

if [ $need_i386 -eq 1 ]; then
  step "adding the i386 architecture (dpkg --add-architecture i386)"
  "${sudo[@]}" dpkg --add-architecture i386
  step "reading the package lists (apt-get update)"
  apt update -q
elif ! offered "${missing[@]}" "${missing_plain[@]}"; then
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
npm_packages
debian_sources
step "done"
