#!/usr/bin/env bash
# Every `./quillon scan` line of the README's examples, run as written in an empty folder with
# `./quillon scan` standing for the built tool: each must succeed, and where the text gives a
# PNG or PNM file's size ("`name`, W x H" or "`name` (W x H"), the file must have it.
#   readme_examples_test.sh <project root> <scratch folder> <quillon-scan>
set -uo pipefail
project=$1 work=$2 tool=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

printf '#!/bin/sh\n[ "$1" = scan ] || { echo "only scan is stood for" >&2; exit 99; }\nshift\nexec "%s" "$@"\n' \
  "$tool" >"$work/quillon"
chmod +x "$work/quillon"

examples=$(awk '/^```sh$/ { inside = 1; next } /^```$/ { inside = 0 } inside && /^\.\/quillon scan/' "$project/README.md")
[ -n "$examples" ] || fail "no ./quillon scan examples found in README.md"
while IFS= read -r line; do
  if ! (cd "$work" && bash -e -o pipefail -c "$line") >/dev/null 2>"$work/stderr"; then
    fail "$line: $(cat "$work/stderr")"
  fi
done <<<"$examples"

# The width and height a PNG (IHDR) or binary PNM header gives.
size_of() {
  case "$1" in
    *.png) od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d x %d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }' ;;
    *.ppm | *.pgm | *.pbm | *.pnm) head -c 200 "$1" | tr -s ' \n' '  ' | sed 's/#[^ ]*//' |
      awk '{ n = 0; for (i = 2; i <= NF && n < 2; i++) if ($i ~ /^[0-9]+$/) v[n++] = $i; printf "%d x %d", v[0], v[1] }' ;;
  esac
}
grep -oE '`[A-Za-z0-9_.-]+\.(png|ppm)`(,| \() ?[0-9]+ x [0-9]+' "$project/README.md" | sort -u |
  while IFS= read -r claim; do
    name=$(sed -E 's/^`([^`]+)`.*/\1/' <<<"$claim")
    want=$(grep -oE '[0-9]+ x [0-9]+$' <<<"$claim")
    if [ ! -f "$work/$name" ]; then
      echo "FAILED: the README describes $name, which no example wrote" >&2
      echo x >>"$work/claims-failed"
    elif [ "$(size_of "$work/$name")" != "$want" ]; then
      echo "FAILED: the README says $name is $want; it is $(size_of "$work/$name")" >&2
      echo x >>"$work/claims-failed"
    fi
  done
[ -f "$work/claims-failed" ] && failures=$((failures + $(wc -l <"$work/claims-failed")))

if [ $failures -ne 0 ]; then
  echo "$failures README examples failed"
  exit 1
fi
echo "README examples: as written"
