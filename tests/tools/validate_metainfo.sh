#!/usr/bin/env bash
# The AppStream metadata checked by the desktop's own validator, offline:
#   validate_metainfo.sh FILE README
# `appstreamcli validate --pedantic --no-net` must pass with no error and no
# warning; a note of its lower levels (info, pedantic) is accepted only when
# README names its tag in backquotes, with the reason.
set -euo pipefail
file=$1 readme=$2
status=0
report=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) || status=$?
echo "$report"
[ "$status" -eq 0 ] || { echo "FAIL: appstreamcli validate gave status $status" >&2; exit 1; }
if grep -Eq '^[EW]: ' <<<"$report"; then
  echo "FAIL: appstreamcli validate reports errors or warnings" >&2
  exit 1
fi
for tag in $(sed -n 's/^[IP]: [^:]*:[^:]*: \([^ ]*\).*/\1/p; s/^[IP]: [^:]*: \([^ ]*\).*/\1/p' <<<"$report" | sort -u); do
  grep -q "\`$tag\`" "$readme" || { echo "FAIL: appstreamcli's note $tag is not listed in README.md" >&2; exit 1; }
done
