#!/usr/bin/env bash
# No two types of one name at namespace scope in the program's sources:
# every struct, class, union and enum defined at the top of a header or of
# a source file outside an anonymous namespace is defined in one file only,
# as the one-definition rule wants of a program that links the viewer, the
# library and the platform together (-flto -Wodr finds such pairs too, in a
# build of its own). A fixture with a pair must be caught, so that the check
# is known to see one.
#
#   one_definition_check.sh SOURCE_ROOT
set -euo pipefail
root=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# "NAME FILE" for each type defined at namespace scope, outside anonymous
# namespaces (a line "namespace {" opens one at the left margin, a line
# "} // namespace" closes it).
definitions() {
  find "$@" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 awk '
    FNR == 1 { hidden = 0 }
    /^namespace *\{/ { hidden = 1; next }
    /^\} *\/\/ *namespace/ { hidden = 0; next }
    hidden { next }
    /^(typedef +)?(struct|class|union|enum( +class)?) +[A-Za-z_][A-Za-z0-9_]* *(:[^;]*)?\{?$/ ||
    /^(typedef +)?(struct|class|union|enum( +class)?) +[A-Za-z_][A-Za-z0-9_]* *(:[^;{]*)?\{/ {
      line = $0
      sub(/^typedef +/, "", line)
      sub(/^enum +class +/, "enum ", line)
      split(line, word, /[ :{]+/)
      print word[2], FILENAME
    }'
}

# Names defined in more than one file.
pairs() { sort -u | awk '{ files[$1] = files[$1] " " $2; count[$1]++ } END { for (n in count) if (count[n] > 1) print n ":" files[n] }'; }

fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
printf 'struct Twin {\n    int a;\n};\nnamespace {\nstruct Hidden {\n};\n} // namespace\n' >"$fixture/one.h"
printf 'struct Twin {\n    long b;\n};\nnamespace {\nstruct Hidden {\n};\n} // namespace\n' >"$fixture/two.cpp"
[ "$(definitions "$fixture" | pairs)" = "Twin: $fixture/one.h $fixture/two.cpp" ] ||
  [ "$(definitions "$fixture" | pairs)" = "Twin: $fixture/two.cpp $fixture/one.h" ] ||
  fail "the check does not see the pair in its own fixture"

found=$(definitions "$root/convert" "$root/viewer" "$root/platform" "$root/tools")
for name in ViewerState DibHeader EncodeRequest; do
  grep -q "^$name " <<<"$found" || fail "the check finds no $name: it reads nothing"
done
twins=$(pairs <<<"$found")
[ -z "$twins" ] || fail "types defined twice: $twins"
echo "PASS: $(wc -l <<<"$found") types, each defined once"
