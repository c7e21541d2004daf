#!/usr/bin/env bash
# ./quillon scan and scripts/install-deps.sh against stub commands: the scan runs in the
# caller's folder, a failed build shows its errors, each command installs only its packages,
# and without root or sudo the message names the steps to run first. With a build folder:
# cmake --install puts the tool, its manual page and completion in place, the page renders
# without warnings, and both know every option of --help; neither tool loads a library from
# the folder it is started in.
#   entry_scripts_test.sh <project root> <scratch folder> [<build folder>]
set -uo pipefail
project=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0
check() {  # check <what> <command...>: the command must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# A copy of the entry script beside a stub install step, with a stub cmake on PATH whose
# "build" writes a tool that reports where it runs.
root=$work/root
mkdir -p "$root/scripts" "$work/bin" "$work/caller/sub"
cp "$project/quillon" "$root/quillon"
printf '#!/bin/sh\necho "deps: $*" >>"%s/deps.log"\n' "$work" >"$root/scripts/install-deps.sh"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --preset ]; then mkdir -p "build/$2" && touch "build/$2/CMakeCache.txt"; exit 0; fi
if [ -n "${STUB_BUILD_FAILS:-}" ]; then echo "main.cpp:1: error: stub compile error"; exit 1; fi
mkdir -p build/linux-i686/tools/quillon-scan
printf '#!/bin/sh\necho "ran in $(pwd) with $*"\n' >build/linux-i686/tools/quillon-scan/quillon-scan
chmod +x build/linux-i686/tools/quillon-scan/quillon-scan
STUB
chmod +x "$work/bin/cmake" "$root/scripts/install-deps.sh"
out=$(cd "$work/caller/sub" && PATH="$work/bin:$PATH" "$root/quillon" scan -o page.png 2>&1)
check "the scan runs in the caller's folder (got: $out)" test "$out" = "ran in $work/caller/sub with -o page.png"
check "scan installs the scan set only" grep -qx 'deps: scan' "$work/deps.log"
rm -rf "$root/build"
err=$(cd "$work/caller" && STUB_BUILD_FAILS=1 PATH="$work/bin:$PATH" "$root/quillon" scan 2>&1 >/dev/null)
code=$?
check "a failed build fails" test $code -ne 0
check "a failed build shows its errors (got: $err)" grep -q 'stub compile error' <<<"$err"

# install-deps.sh with dpkg, apt and id stubbed: nothing is installed, every package missing.
stubs=$work/stubs
mkdir -p "$stubs"
for tool in bash sh grep cat env mktemp rm; do ln -sf "$(command -v $tool)" "$stubs/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$stubs/dpkg"  # no foreign architecture
printf '#!/bin/sh\nexit 0\n' >"$stubs/apt-cache"
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
chmod +x "$stubs"/*
err=$(PATH="$stubs" "$project/scripts/install-deps.sh" scan 2>&1)
code=$?
check "without root or sudo it fails" test $code -eq 1
check "the message names the i386 step (got: $err)" grep -q 'dpkg --add-architecture i386' <<<"$err"
check "the message names the update" grep -q 'apt-get update' <<<"$err"
check "scan needs no wine, mingw or clang" bash -c '! grep -Eq "wine|mingw|clang" <<<"$1"' _ "$err"
check "scan needs the Linux build" grep -q 'libpng-dev:i386' <<<"$err"

# With sudo: the frontend setting passes through env, each step says what it does.
printf '#!/bin/sh\necho "sudo $*" >>"%s/sudo.log"\n' "$work" >"$stubs/sudo"
chmod +x "$stubs/sudo"
err=$(PATH="$stubs" "$project/scripts/install-deps.sh" test 2>&1)
check "under sudo it succeeds (got: $err)" test $? -eq 0
check "sudo runs apt through env DEBIAN_FRONTEND" grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install -y -q .*g++-multilib' "$work/sudo.log"
check "test installs wine without recommends" grep -q 'install -y -q --no-install-recommends wine wine32:i386' "$work/sudo.log"
check "each step is shown" grep -q 'install-deps: adding the i386 architecture' <<<"$err"

build=${3:-}
if [ -n "$build" ]; then
  prefix=$work/prefix
  check "cmake --install works" cmake --install "$build" --prefix "$prefix" --component scan-tool >/dev/null
  check "the installed tool runs" "$prefix/bin/quillon-scan" -V >/dev/null
  # Neither the build tree's tool nor the installed one looks for its libraries in the folder
  # it is started in: these would not load.
  planted=$work/planted
  mkdir -p "$planted"
  for lib in libz.so.1 libstdc++.so.6 libc.so.6 libquillon32.so libtalvex32.so; do echo not-a-library >"$planted/$lib"; done
  check "the build tree's tool loads no library from the current folder" \
    bash -c 'cd "$1" && "$2" -V' _ "$planted" "$build/tools/quillon-scan/quillon-scan"
  check "the installed tool loads no library from the current folder" \
    bash -c 'cd "$1" && "$2" -V' _ "$planted" "$prefix/bin/quillon-scan"
  check "the manual page is installed" test -f "$prefix/share/man/man1/quillon-scan.1"
  completion=$prefix/share/bash-completion/completions/quillon-scan
  check "the completion is installed" test -f "$completion"
  check "groff is there to render the manual page (scripts/install-deps.sh test installs it)" command -v groff
  warnings=$(groff -man -Tutf8 -ww -z "$project/docs/quillon-scan.1" 2>&1)
  check "the manual page renders without warnings ($warnings)" test -z "$warnings"
  page=$(groff -man -Tascii -P -cbou "$project/docs/quillon-scan.1" 2>/dev/null)
  for option in $("$prefix/bin/quillon-scan" --help | grep -oE -- '--[a-z][a-z0-9-]+' | sort -u); do
    grep -q -- "$option" <<<"$page" || check "the manual page names $option" false
    grep -q -- "$option" "$completion" || check "the completion offers $option" false
  done
  words=$(bash -c 'source "$1"; COMP_WORDS=(quillon-scan --mo); COMP_CWORD=1; _quillon_scan; echo "${COMPREPLY[*]}"' _ "$completion")
  check "--mo completes to --mode and --model (got: $words)" test "$words" = "--mode --model"
fi

if [ $failures -ne 0 ]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "entry scripts: as expected"
