#!/usr/bin/env bash
# The program as built carries no testing seam: none of the seam's functions
# (every function that platform/testing's headers declare, and its own
# seam_* hooks) is defined in it, and neither the script runner's variable
# nor the old benchmark variable is read. A program that links the seam
# must show them, so that the check itself is known to see symbols.
#
#   no_testing_seam_check.sh GLIMMERBOX SEAM_HEADERS_DIR PROGRAM_WITH_SEAM
set -euo pipefail
program=$1 headers=$2 with_seam=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v nm >/dev/null || fail "nm is missing (package binutils)"

names=$(grep -rhoE 'WIN32_EXTERN_C[^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*)\(' "$headers" |
        sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u)
[ "$(echo "$names" | wc -l)" -ge 20 ] || fail "found too few seam functions in $headers"
pattern="^($(echo "$names" | paste -sd '|')|seam_[a-z_]+)\$"

# The names of the functions and variables a binary defines, without
# parameter lists.
defined() { nm -C --defined-only "$1" | sed -E 's/^[0-9a-f]* +[A-Za-z] +//; s/\(.*//'; }

symbols=$(defined "$program")
grep -qx 'WinMain' <<<"$symbols" || fail "$program has no symbols to look at"
found=$(grep -E "$pattern" <<<"$symbols" || true)
[ -z "$found" ] || fail "$program defines the seam's functions: $(echo "$found" | paste -sd ' ')"
if grep -qaE 'WIN32UI_SCRIPT|GLIMMERBOX_EXIT_AFTER_PAINT' "$program"; then
  fail "$program reads a testing variable"
fi
grep -qE "$pattern" <<<"$(defined "$with_seam")" || fail "the check finds no seam function even in $with_seam"
echo "PASS: $(echo "$names" | wc -l) seam functions, none in $program"
