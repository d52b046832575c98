#!/usr/bin/env bash
# Compiles each header of the programs and their runtime on its own, so
# that every header includes what it uses and nothing leans on what an
# earlier include happened to bring.
#   headers_alone_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
top=$1 build=$2 cxx=$3
cd "$top"
mapfile -t headers < <(find door platform scanner lister -name '*.h' | sort)
# One line for each header that does not compile, then the compiler's
# first words on it.
failures=$(
  printf '%s\n' "${headers[@]}" |
    xargs -P 4 -I{} sh -c 'out=$(printf "#include \"%s\"\n" "$1" |
      "$2" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I "$3" -I "$4/generated" -x c++ - 2>&1) ||
      printf "does not compile alone: %s\n%s\n" "$1" "$(printf "%s\n" "$out" | head -n 4)"' _ {} "$cxx" "$top" "$build"
)
if [ -n "$failures" ]; then
  printf '%s\n' "$failures"
  exit 1
fi
echo "${#headers[@]} headers compile alone"
