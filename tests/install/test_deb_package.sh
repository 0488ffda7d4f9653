#!/usr/bin/env bash
# Makes the Debian package of the build with cpack and checks what a user
# would install, without installing it: brenvik, brenvik_slave and
# brenvik_exact_worker side by side in /usr/bin, the manual page brenvik(1),
# dependencies computed from the libraries the programs use; unpacked into
# a temporary root, brenvik runs from there.
# Usage: test_deb_package.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build=$1
examples=$2
work=$(mktemp -d "$build/deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >cpack.log 2>&1) ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work/package"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/brenvik ./usr/bin/brenvik_slave ./usr/bin/brenvik_exact_worker; do
  grep -q -- "^-rwxr-xr-x .* $file\$" <<<"$contents" || fail "the package lacks $file: $contents"
done
grep -q -- " ./usr/share/man/man1/brenvik.1" <<<"$contents" || fail "the package lacks brenvik(1)"

# dpkg-shlibdeps named the packages of the libraries the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libpvm3 libgmp10 zlib1g libncl; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = brenvik ] || fail "the package is not named brenvik"

root="$work/root"
dpkg -x "$deb" "$root"
version=$("$root/usr/bin/brenvik" --version)
grep -q '^brenvik [0-9]' <<<"$version" || fail "brenvik --version says: $version"
"$root/usr/bin/brenvik" "$examples/tandem6.fasta" --bootstrap 2 --threads 1 --quiet \
  --out "$work/run" >"$work/summary.txt"
grep -q '"replicates": 2,' "$work/run/summary.json" && [ -s "$work/run/best.nwk" ] ||
  fail "the run from the package did not finish: $(cat "$work/summary.txt")"
echo "packaged: $(basename "$deb"), Depends: $depends"
