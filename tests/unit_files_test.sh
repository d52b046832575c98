#!/usr/bin/env bash
# systemd-analyze verify accepts the shipped units of a node that needs no
# host, as a sysop installs them (the programs and the manual pages where
# cmake --install puts them), and has nothing to say about them: an
# unknown key or a bad value is only a warning to it, which fails here.
#   unit_files_test.sh BUILD_DIR
set -euo pipefail
build=$1
if ! command -v systemd-analyze >/dev/null; then
  echo "SKIPPED: systemd-analyze is not installed (tools/setup installs systemd)"
  exit 77
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
units="$prefix/units"
mkdir "$units"
for unit in tolvex.socket tolvex@.service kimbra.socket kimbra@.service; do
  sed "s|/usr/bin/|$prefix/usr/bin/|g" "$prefix/usr/share/doc/tolvex-kimbra/examples/$unit" >"$units/$unit"
done
if ! said=$(MANPATH="$prefix/usr/share/man" systemd-analyze verify "$units"/* 2>&1); then
  echo "FAILED: systemd-analyze verify refuses the units:"
  echo "$said"
  exit 1
fi
if [ -n "$said" ]; then
  echo "FAILED: systemd-analyze verify has something to say about the units:"
  echo "$said"
  exit 1
fi
echo "systemd-analyze verify accepts ${units##*/}: tolvex.socket tolvex@.service kimbra.socket kimbra@.service"
