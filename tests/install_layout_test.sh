#!/usr/bin/env bash
# cmake --install of a build into an empty prefix: the programs, the
# manual pages compressed with the version in their footer, and the
# documentation directory of the package with its copyright (in Debian's
# machine-readable format, with LICENSE's copyright line), its changelog
# made from CHANGELOG.md and the examples (the colour file, and the units
# and the xinetd file of a node that needs no host).
#   install_layout_test.sh BUILD_DIR VERSION LICENSE
set -euo pipefail
build=$1 version=$2 licence=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
failed=0
fail() { echo "FAILED: $*"; failed=1; }
for program in tolvex kimbra tolvex-areas; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  page="$prefix/share/man/man1/$program.1.gz"
  if gzip -t "$page" 2>/dev/null; then
    title=$(zcat "$page" | sed -n '/^\.TH /p')
    grep -q "\"$program $version\"" <<<"$title" || fail "$program.1's footer does not give $program $version: $title"
  else
    fail "share/man/man1/$program.1.gz is missing or no gzip file"
  fi
done
doc="$prefix/share/doc/tolvex-kimbra"
for file in copyright changelog.gz README.md hosting.md examples/tolvex.cfg.example examples/tolvex.socket \
  examples/tolvex@.service examples/kimbra.socket examples/kimbra@.service examples/tolvex-kimbra.xinetd; do
  [ -f "$doc/$file" ] || fail "share/doc/tolvex-kimbra/$file is not installed"
done
if [ -f "$doc/copyright" ]; then
  head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright is not in the machine-readable format"
  holder=$(sed -n 's/^Copyright (c) //p' "$licence")
  grep -qx "Copyright: $holder" "$doc/copyright" || fail "copyright does not say 'Copyright: $holder'"
  grep -qx 'License: Expat' "$doc/copyright" || fail "copyright does not name the licence"
  grep -q '^ Permission is hereby granted' "$doc/copyright" || fail "copyright lacks the licence's text"
fi
if [ -f "$doc/changelog.gz" ]; then
  first=$(zcat "$doc/changelog.gz" | head -n 1)
  [ "$first" = "tolvex-kimbra ($version) unstable; urgency=medium" ] || fail "changelog starts with: $first"
  zcat "$doc/changelog.gz" | grep -qE '^ -- .+ <.+@.+>  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} ' ||
    fail "changelog has no trailer line in Debian's format"
fi
exit $failed
