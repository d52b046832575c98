#!/usr/bin/env bash
# Writes the package's changelog in Debian's format from CHANGELOG.md:
# one entry for each "## VERSION (YYYY-MM-DD)" heading, its "- " items as
# the entry's "  * " lines. The newest heading must carry the version being
# packaged, so that the two can never tell different stories.
#   debian_changelog.sh CHANGELOG.md PACKAGE VERSION MAINTAINER OUTPUT
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 CHANGELOG.md PACKAGE VERSION MAINTAINER OUTPUT" >&2; exit 64; }
source=$1 package=$2 version=$3 maintainer=$4 output=$5
newest=$(sed -n 's/^## \([^ ]*\) (.*)$/\1/p' "$source" | head -n 1)
if [ "$newest" != "$version" ]; then
  echo "$source: the newest release is '${newest:-none}', but the build's version is $version" >&2
  exit 1
fi
awk -v package="$package" -v maintainer="$maintainer" '
  function flush_item() {
    if (item == "") return
    # Items are wrapped at 76 columns: "  * " and then "    " before each line.
    n = split(item, words, " "); line = "  *"
    for (i = 1; i <= n; i++) {
      if (length(line) + 1 + length(words[i]) > 76) { print line; line = "   " }
      line = line " " words[i]
    }
    print line
    item = ""
  }
  function close_entry() {
    flush_item()
    if (open) { print ""; print " -- " maintainer "  " date; open = 0 }
  }
  /^## / {
    close_entry()
    if (entries++) print ""
    version = $2
    day = $3; gsub(/[()]/, "", day)
    cmd = "LC_ALL=C date -u -R -d " day " 2>/dev/null"
    date = ""; cmd | getline date; close(cmd)
    if (date == "") { print FILENAME ": " version " has no date YYYY-MM-DD" > "/dev/stderr"; exit 1 }
    print package " (" version ") unstable; urgency=medium"
    print ""
    open = 1
    next
  }
  !open { next }
  /^- / { flush_item(); item = substr($0, 3); next }
  /^  +[^ ]/ && item != "" { sub(/^ +/, ""); item = item " " $0; next }
  /^[ \t]*$/ { flush_item(); next }
  END { close_entry() }
' "$source" >"$output"
