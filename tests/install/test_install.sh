#!/usr/bin/env bash
# Installs the build into a temporary prefix, then checks what a user gets:
# brenvik, brenvik_slave and brenvik_exact_worker side by side in bin/,
# brenvik running from PATH, and the manual page brenvik(1), read with man -l, listing every option of
# the help and every file a run writes.
# Usage: test_install.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build=$1
examples=$2
prefix=$(mktemp -d "$build/install-test.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in brenvik brenvik_slave brenvik_exact_worker; do
  [ -x "$prefix/bin/$program" ] || fail "$program is not installed in $prefix/bin"
done
page="$prefix/share/man/man1/brenvik.1"
[ -f "$page" ] || fail "no manual page at $page"

# The page as man shows it: plain ASCII, no hyphenation, no justification.
text=$(LC_ALL=C MANWIDTH=200 man --nh --nj -l -P cat "$page" 2>&1)
grep -q '^NAME' <<<"$text" || fail "man -l shows no NAME section: $text"
grep -q 'brenvik - the most parsimonious duplication histories' <<<"$text" ||
  fail "the NAME line is missing"

# Every option of the help is in the page.
help=$("$prefix/bin/brenvik" --help)
options=$(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u)
[ "$(wc -l <<<"$options")" -ge 15 ] || fail "too few options found in the help: $options"
for option in $options; do
  grep -q -- "$option" <<<"$text" || fail "the page lacks $option"
done

# Run the installed brenvik from PATH; every file it writes is in the help
# and in the page.
run="$prefix/run"
PATH="$prefix/bin:$PATH" brenvik "$examples/tandem6.fasta" --bootstrap 4 --svg --quiet \
  --threads 1 --out "$run" >"$prefix/summary.txt"
count=0
for file in "$run"/*; do
  name=$(basename "$file")
  grep -qF -- "$name" <<<"$help" || fail "the help lacks the output $name"
  grep -qF -- "$name" <<<"$text" || fail "the page lacks the output $name"
  count=$((count + 1))
done
[ "$count" -ge 12 ] || fail "the run wrote only $count files"
echo "installed, run and documented: $count output files, $(wc -l <<<"$options") options"
