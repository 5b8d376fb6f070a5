#!/usr/bin/env bash
# Builds the Debian package (build/package/velt4630-tool_*.deb, with its
# -dbgsym package) as Debian builds: hardened with dpkg-buildflags and
# reproducible from the last commit's time. Then checks it: two builds give
# the same bytes, lintian (pedantic) finds no error and no warning but the
# first upload's, a copyright entry for each third-party header compiled in,
# the files against packaging/contents.txt, the desktop entry and metainfo,
# and each command's --version and --help run without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/package
out=build/package-out
# File times and the changelog's clock come from the last commit, so that the
# same source gives the same package.
if SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then :; else
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build_package() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TESTS=OFF -DVELT_WERROR=ON "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" >/dev/null
  cmake --build "$build" -j "$(nproc)"
  rm -f "$build"/*.deb "$build"/*.ddeb
  (cd "$build" && cpack -G DEB >/dev/null)
  mkdir -p "$1"
  rm -f "$1"/*
  cp "$build"/*.deb "$build"/*.ddeb "$1"/
}

echo "== two builds"
build_package "$out/first"
# The second from nothing, at the same path: what it makes must not differ.
# Through ccache a compilation whose input is the same to the byte is taken
# from the first build; what differs between two builds (generated sources,
# times, build ids, link and archive order) is still made again and compared.
rm -rf "$build"
build_package "$out/second"
for f in "$out"/first/*; do
  cmp "$f" "$out/second/$(basename "$f")" || { echo "not reproducible: $(basename "$f")" >&2; exit 1; }
  echo "$(basename "$f"): $(sha256sum <"$f" | cut -c1-16) both times"
done

deb=$(ls "$build"/velt4630-tool_*.deb)
ddeb=$(ls "$build"/velt4630-tool-dbgsym_*.ddeb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

echo "== lintian"
# A package built outside Debian's archive is a first upload that closes no
# bug; anything else it says is ours to fix.
report=$(lintian --pedantic -I -E --tag-display-limit 0 "$deb" || true)
[ -z "$report" ] || echo "$report"
refused=$(grep -E '^[EW]: ' <<<"$report" | grep -v ' initial-upload-closes-no-bugs' || true)
hardening=$(grep -E 'hardening' <<<"$report" || true)
[ -z "$refused$hardening" ] || { echo "lintian refuses the package" >&2; exit 1; }

echo "== notices of what is compiled in"
# Every header from outside the source tree that went into an object. A
# header of a library that the package links (its library is in Depends)
# is that library's interface; any other needs its entry in the copyright
# file. The kernel's user-space headers carry the syscall note, which asks
# for none.
deps=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/|/,/g' | tr ',' '\n' | sed 's/ //g; s/:any$//' | sort -u)
mapfile -t patterns < <(sed -n 's/^Files: *//p' packaging/copyright | tr ' ' '\n' | grep '^/' || true)
headers=$(ninja -C "$build" -t deps | sed -n 's/^    \(\/.*\)$/\1/p' | grep -v "^$PWD/" | sort -u)
uncovered=()
while read -r header; do
  covered=
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # the entry's pattern, * across folders too
    [[ $header == $p ]] && covered=1
  done
  [ -n "$covered" ] || uncovered+=("$header")
done <<<"$headers"
# The package of each, in one query ("pkg[:arch][, pkg...]: path").
declare -A owner=()
while IFS= read -r line; do
  pkgs=${line%%: /*}
  owner[${line#"$pkgs": }]=${pkgs%%[:,]*}
done < <(printf '%s\n' "${uncovered[@]}" | xargs -r dpkg -S 2>/dev/null || true)
declare -A linked=()
missing=0
for header in "${uncovered[@]}"; do
  pkg=${owner[$header]:-}
  [ -n "$pkg" ] || pkg=$(dpkg -S "$(realpath "$header")" 2>/dev/null | head -1 | sed 's/[:,].*//')
  [ "$pkg" = linux-libc-dev ] && continue
  if [ -n "$pkg" ] && [ -z "${linked[$pkg]+x}" ]; then
    linked[$pkg]=
    for d in $(dpkg-query -W -f='${Depends}' "$pkg" 2>/dev/null | sed 's/([^)]*)//g; s/|/,/g' | tr ',' '\n' | sed 's/ //g; s/:any$//'); do
      grep -qx "$d" <<<"$deps" && linked[$pkg]=1
    done
  fi
  if [ -z "$pkg" ] || [ -z "${linked[$pkg]}" ]; then
    echo "no copyright entry for $header (${pkg:-no package})" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1
echo "$(wc -l <<<"$headers") headers from outside the tree: each a linked library's or with its entry"

echo "== files"
diff -u packaging/contents.txt <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$')

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$ddeb" "$root/dbgsym"

echo "== stripped, with debug symbols beside"
for elf in "$root"/usr/bin/* "$root"/usr/lib/velt4630/plugins/*.so; do
  file -b "$elf" | grep -q ', stripped' || { echo "not stripped: $elf" >&2; exit 1; }
  id=$(readelf -n "$elf" | sed -n 's/.*Build ID: //p')
  [ -f "$root/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || { echo "no debug symbols for $elf" >&2; exit 1; }
done
echo "$(dpkg-deb -f "$ddeb" Package): $(dpkg-deb -f "$ddeb" Build-Ids | wc -w) build ids"

echo "== desktop entry and metainfo"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null

echo "== shell completion"
bash -n "$root"/usr/share/bash-completion/completions/velt4630
zsh -n "$root"/usr/share/zsh/vendor-completions/_velt4630
fish --no-execute "$root"/usr/share/fish/vendor_completions.d/velt4630.fish
echo "bash, zsh and fish read their completion of velt4630"

echo "== --version and --help without a display"
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
for cmd in "$root"/usr/bin/*; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$cmd" --version)
  echo "$out"
  [ "$out" = "$(basename "$cmd") $version" ] || { echo "unexpected: $out" >&2; exit 1; }
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$cmd" --help >/dev/null \
    || { echo "$(basename "$cmd") --help fails without a display" >&2; exit 1; }
  [ -f "$root/usr/share/man/man1/$(basename "$cmd").1.gz" ] || { echo "no manual page for $cmd" >&2; exit 1; }
done
echo "== trend chart module"
nm -D --defined-only "$root"/usr/lib/velt4630/plugins/velt4630-trendchart.so | grep -q ' T velt_trend_chart_v1$' \
  || { echo "the trend chart module lacks its entry point" >&2; exit 1; }
missing=$(ldd "$root"/usr/lib/velt4630/plugins/velt4630-trendchart.so | grep 'not found' || true)
[ -z "$missing" ] || { echo "the trend chart module misses: $missing" >&2; exit 1; }
echo "velt4630-trendchart.so: entry point present, libraries resolved"
echo "package checks passed"
