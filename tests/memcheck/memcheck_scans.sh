#!/usr/bin/env bash
# Scans of every kind by quillon-scan under valgrind's memcheck, the library as a host gets it:
# without the tests' poisoned allocations, so a delivered byte nobody wrote is reported where
# the tool writes it to its file.
#   memcheck_scans.sh QUILLON_SCAN WORK_DIR
set -uo pipefail
tool=$1 work=$2
if ! command -v valgrind >/dev/null; then
  echo "memcheck: valgrind is not installed (scripts/install-deps.sh test installs it)" >&2
  exit 1
fi
rm -rf "$work" && mkdir -p "$work"

# name | options. Small areas: each scan is a few seconds under memcheck.
cases=(
  "grey|-x 20 -y 20"
  "grey-12-bit|-x 20 -y 20 --depth 12"
  "grey-interpolated|-x 20 -y 20 --resolution 600"
  "threshold|-x 20 -y 20 --mode Lineart"
  "threshold-interpolated|-x 20 -y 20 --mode Lineart --resolution 600"
  "dither|-x 20 -y 20 --halftone 3"
  "dither-interpolated|-x 20 -y 20 --halftone 3 --resolution 600"
  "colour|-x 10 -y 10 --mode Color"
  "colour-interpolated|-x 10 -y 10 --mode Color --resolution 600"
  "short-hidden-direct|-x 20 -y 20 --fault READ@1:short-hidden"
  "short-hidden-interpolated|-x 20 -y 20 --resolution 600 --fault READ@1:short-hidden"
  "short-hidden-dither-interpolated|-x 20 -y 20 --halftone 3 --resolution 600 --fault READ@1:short-hidden"
  "short-hidden-colour|-x 10 -y 10 --mode Color --resolution 600 --fault READ@2:short-hidden"
  "result-0-interpolated|-x 20 -y 20 --resolution 600 --fault READ@1:result=0"
  "result-0-colour|-x 10 -y 10 --mode Color --resolution 600 --fault READ@3:result=0"
)
failed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -r -a options <<<"${entry#*|}"
  log=$work/$name.valgrind
  valgrind --tool=memcheck --track-origins=yes --error-exitcode=99 --log-file="$log" \
    "$tool" -q "${options[@]}" --format pnm -o "$work/$name.pnm" 2>"$work/$name.err"
  status=$?
  if [ $status -ne 0 ]; then
    echo "memcheck: $name (${entry#*|}) exited $status" >&2
    cat "$work/$name.err" "$log" >&2
    failed=1
  else
    echo "memcheck: $name clean"
  fi
done
exit $failed
