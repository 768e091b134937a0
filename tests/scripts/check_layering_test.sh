#!/usr/bin/env bash
# The layering check on a small tree: it names each include of a later or unlisted component and
# each component missing from the list, fails, and passes once they are gone.
#   check_layering_test.sh <path to scripts/check-layering>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/src/qel_a/sub" "$tree/src/qel_b" "$tree/src/qel_d"
# The list spans lines, as in the real file.
printf 'foreach(component IN ITEMS qel_a\n                           qel_b)\nendforeach()\n' >"$tree/CMakeLists.txt"
printf '#include "qel_a/sub/w.hpp"\n#include <vector>\n' >"$tree/src/qel_a/x.hpp"
printf '// a comment\n  #  include "qel_b/y.hpp"\n#include <qel_c/z.hpp>\n' >"$tree/src/qel_a/sub/w.cpp"
printf '#include "qel_a/x.hpp"\n' >"$tree/src/qel_b/y.hpp"
touch "$tree/src/qel_d/d.cpp"

expected='src/qel_a/sub/w.cpp:2: includes "qel_b/y.hpp", but qel_b comes after qel_a
src/qel_a/sub/w.cpp:3: includes <qel_c/z.hpp>, of qel_c, which is not in the component list
src/qel_d/: not in the component list of CMakeLists.txt'
if out=$("$check" "$tree" 2>/dev/null); then
  echo "the check passed a tree that breaks the order"
  exit 1
fi
if [ "$out" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out"
  exit 1
fi

rm -r "$tree/src/qel_a/sub" "$tree/src/qel_d"
out=$("$check" "$tree") || { printf 'the check refused a sound tree:\n%s\n' "$out"; exit 1; }
