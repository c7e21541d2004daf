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
# configure records the product-only setting and whose "build" shows twenty steps and writes a
# tool that reports where it runs.
root=$work/root
mkdir -p "$root/scripts" "$root/fuzz/corpus/some_fuzzer" "$work/bin" "$work/caller/sub"
cp "$project/quillon" "$root/quillon"
printf '#!/bin/sh\necho "deps: $*" >>"%s/deps.log"\n' "$work" >"$root/scripts/install-deps.sh"
for script in run-benchmarks run-fuzzer; do printf '#!/bin/sh\n' >"$root/scripts/$script"; done
cat >"$work/bin/cmake" <<'STUB'
#!/bin/sh
if [ "$1" = --preset ]; then
  echo "configure $*" >>"$STUB_LOG"
  mkdir -p "build/$2"
  case "$*" in *-DQUILLON_PRODUCT_ONLY=ON*) echo QUILLON_PRODUCT_ONLY:BOOL=ON ;; *) echo QUILLON_PRODUCT_ONLY:BOOL=OFF ;; esac \
    >"build/$2/CMakeCache.txt"
  exit 0
fi
if [ -n "${STUB_BUILD_FAILS:-}" ]; then echo "main.cpp:1: error: stub compile error"; exit 1; fi
i=1
while [ $i -le 20 ]; do echo "[$i/20] Building CXX object step$i.o"; i=$((i + 1)); done
mkdir -p build/linux-i686/tools/quillon-scan
printf '#!/bin/sh\necho "ran in $(pwd) with $*"\n' >build/linux-i686/tools/quillon-scan/quillon-scan
chmod +x build/linux-i686/tools/quillon-scan/quillon-scan
STUB
chmod +x "$work/bin/cmake" "$root/scripts"/*
export STUB_LOG=$work/cmake.log
quillon() { PATH="$work/bin:$PATH" "$root/quillon" "$@"; }
out=$(cd "$work/caller/sub" && quillon scan -o page.png 2>"$work/scan.err")
check "the scan runs in the caller's folder (got: $out)" test "$out" = "ran in $work/caller/sub with -o page.png"
check "scan installs the scan set only" grep -qx 'deps: scan' "$work/deps.log"
check "scan configures a new build folder without tests" grep -qx 'configure --preset linux-i686 -DQUILLON_PRODUCT_ONLY=ON' "$STUB_LOG"
progress=$(grep -c '^quillon: building linux-i686: [0-9]* of 20 steps$' "$work/scan.err")
check "the build shows a line per tenth of its steps on stderr (got $progress)" test "$progress" -eq 10
: >"$STUB_LOG"
(cd "$work/caller" && quillon scan >/dev/null 2>&1)
check "a second scan configures nothing" test ! -s "$STUB_LOG"
(cd "$work/caller" && quillon build linux-i686 >/dev/null 2>&1)
check "a build that tests turns the tests on in a scan's folder" \
  grep -qx 'configure --preset linux-i686 -DQUILLON_PRODUCT_ONLY=OFF' "$STUB_LOG"
rm -rf "$root/build"
err=$(cd "$work/caller" && STUB_BUILD_FAILS=1 quillon scan 2>&1 >/dev/null)
code=$?
check "a failed build fails" test $code -ne 0
check "a failed build shows its errors (got: $err)" grep -q 'stub compile error' <<<"$err"

# Each command asks for its own packages; an unknown command or preset is a usage error.
while IFS='|' read -r words deps; do
  : >"$work/deps.log"
  (cd "$work/caller" && quillon $words >/dev/null 2>&1)
  check "./quillon $words installs the $deps set (got: $(cat "$work/deps.log"))" grep -qx "deps: $deps" "$work/deps.log"
done <<'TABLE'
scan|scan
package|package
bench|bench
fuzz some_fuzzer|fuzz
build linux-i686-fuzz|fuzz
build win32|windows
build|build
TABLE
for words in frob "build frob"; do
  err=$(quillon $words 2>&1 >/dev/null)
  code=$?
  check "./quillon $words exits 2 (got $code)" test $code -eq 2
  check "./quillon $words says what there is (got: $err)" grep -q 'linux-i686-asan' <<<"$err"
done
check "./quillon help exits 0 with the list" bash -c '"$1" help | grep -q "./quillon package"' _ "$root/quillon"

# The completion of ./quillon: its commands (those its usage lists), presets, fuzzers, and the
# tool's own options after scan.
complete_words() {
  bash -c 'source "$1/scripts/quillon.bash-completion"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _quillon; echo "${COMPREPLY[*]}"' _ "$project" "$@"
}
usage_commands=$("$project/quillon" help | awk '$1 == "./quillon" { print $2 }' | sort | tr '\n' ' ')
completed=$(complete_words ./quillon '' | tr ' ' '\n' | grep -vx help | sort | tr '\n' ' ')
check "./quillon completes the commands of its usage (got: $completed; usage: $usage_commands)" \
  test "$completed" = "$usage_commands"
while IFS='|' read -r words want; do
  read -ra typed <<<"$words"
  [[ $words == *' ' ]] && typed+=('')
  got=$(complete_words "${typed[@]}")
  check "'$words' completes to '$want' (got: '$got')" test "$got" = "$want"
done <<'TABLE'
./quillon scan --mo|--mode --model
./quillon scan --mode C|Color
./quillon scan -x 10 --tim|--time
./quillon build linux-i686-a|linux-i686-asan
./quillon fuzz png|png_fuzzer
./quillon test |
TABLE

# install-deps.sh with dpkg, apt and id stubbed: nothing is installed, every package missing.
stubs=$work/stubs
mkdir -p "$stubs"
for tool in bash sh grep cat env mktemp rm tr yes head; do ln -sf "$(command -v $tool)" "$stubs/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\n[ -z "${STUB_I386:-}" ] || echo i386\n' >"$stubs/dpkg"  # no foreign architecture unless asked
printf '#!/bin/sh\nexit 0\n' >"$stubs/apt-cache"
printf '#!/bin/sh\necho 1000\n' >"$stubs/id"
chmod +x "$stubs"/*
err=$(PATH="$stubs" "$project/scripts/install-deps.sh" scan 2>&1)
code=$?
check "without root or sudo it fails" test $code -eq 1
check "the message names the i386 step (got: $err)" grep -q 'dpkg --add-architecture i386' <<<"$err"
check "the message names the update" grep -q 'apt-get update' <<<"$err"
check "scan needs no wine, mingw or clang" bash -c '! grep -Eq "wine|mingw|clang" <<<"$1"' _ "$err"
check "scan needs the Linux build" grep -q 'zlib1g-dev:i386' <<<"$err"

# With sudo: the frontend setting passes through env, each step says what it does.
printf '#!/bin/sh\necho "sudo $*" >>"%s/sudo.log"\n' "$work" >"$stubs/sudo"
chmod +x "$stubs/sudo"
err=$(PATH="$stubs" "$project/scripts/install-deps.sh" test 2>&1)
check "under sudo it succeeds (got: $err)" test $? -eq 0
check "sudo runs apt through env DEBIAN_FRONTEND" grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get .* install -y -q .*g++-multilib' "$work/sudo.log"
check "test installs wine without recommends" grep -q 'install -y -q --no-install-recommends wine wine32:i386' "$work/sudo.log"
check "each step is shown" grep -q 'install-deps: adding the i386 architecture' <<<"$err"

# Each command's packages, as the message without root or sudo names them.
rm "$stubs/sudo"
while IFS='|' read -r command has lacks; do
  named=$(PATH="$stubs" "$project/scripts/install-deps.sh" "$command" 2>&1 | grep 'need root' | tr ' ' '\n')
  for p in $has; do grep -qx -- "$p" <<<"$named" || check "$command installs $p" false; done
  for p in $lacks; do grep -qx -- "$p" <<<"$named" && check "$command does not install $p" false; done
done <<'TABLE'
scan|cmake g++-multilib zlib1g-dev:i386 libjpeg-dev:i386|libtiff-dev:i386 libpng-dev:i386 libgtest-dev:i386 libbenchmark-dev:i386 wine clang-14 g++-mingw-w64-i686
package|cmake g++-mingw-w64-i686 libz-mingw-w64-dev clang-14 lld-14 llvm-14|g++-multilib libpng-dev:i386 libgtest-dev:i386 googletest wine
fuzz|cmake clang-14 libclang-rt-14-dev g++-multilib libpng-dev:i386|libgtest-dev:i386 libbenchmark-dev:i386 libtiff-dev:i386 wine g++-mingw-w64-i686
windows|g++-mingw-w64-i686 googletest wine|g++-multilib libgtest-dev:i386
test|libgtest-dev:i386 libbenchmark-dev:i386 libpng-dev:i386 libtiff-dev:i386 clang-14 wine googletest clang-format-14 groff-base valgrind libc6-dbg:i386|
TABLE
err=$(PATH="$stubs" "$project/scripts/install-deps.sh" scan 2>&1)
check "scan installs without recommends (got: $err)" grep -q 'apt-get install -y --no-install-recommends .*libjpeg-dev:i386' <<<"$err"
check "scan installs nothing with recommends" bash -c '! grep -q "apt-get install -y [^-]" <<<"$1"' _ "$err"

# With i386 there, the package lists are read again only when they lack a package: apt-cache's
# answer is long (as a real one is), which a pipe into grep -q would cut short.
printf '#!/bin/sh\necho "sudo $*" >>"%s/sudo.log"\n' "$work" >"$stubs/sudo"
cat >"$stubs/apt-cache" <<'STUB'
#!/bin/sh
shift
for p; do printf '%s:\n  Installed: (none)\n  Candidate: %s\n' "$p" "${STUB_CANDIDATE:-1.2-3}"; done
yes '     500 http://deb.debian.org/debian bookworm/main i386 Packages' | head -n 200000
STUB
chmod +x "$stubs"/*
while IFS='|' read -r candidate updates; do
  : >"$work/sudo.log"
  STUB_I386=1 STUB_CANDIDATE=$candidate PATH="$stubs" "$project/scripts/install-deps.sh" scan >/dev/null 2>&1
  got=$(grep -c ' update' "$work/sudo.log")
  check "with candidate '$candidate' the lists are read $updates times (got $got)" test "$got" -eq "$updates"
done <<'TABLE'
1.2-3|0
(none)|1
TABLE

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
