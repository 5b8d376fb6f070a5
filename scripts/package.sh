#!/usr/bin/env bash
# Builds the Debian package (build/package/velt4630-tool_*.deb) and checks
# it: lintian without errors, the files it holds against
# packaging/contents.txt, the desktop entry and metainfo, and each command's
# --version run from the unpacked package without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELT_TESTS=OFF -DVELT_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends Recommends

echo "== lintian"
lintian --tag-display-limit 0 --fail-on error "$deb"

echo "== files"
diff -u packaging/contents.txt <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$')

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

echo "== desktop entry and metainfo"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null

echo "== --version"
version=$(dpkg-deb -f "$deb" Version)
version=${version%-*}
for cmd in "$root"/usr/bin/*; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$cmd" --version)
  echo "$out"
  [ "$out" = "$(basename "$cmd") $version" ] || { echo "unexpected: $out" >&2; exit 1; }
  [ -f "$root/usr/share/man/man1/$(basename "$cmd").1.gz" ] || { echo "no manual page for $cmd" >&2; exit 1; }
done
echo "== trend chart module"
nm -D --defined-only "$root"/usr/lib/velt4630/plugins/velt4630-trendchart.so | grep -q ' T velt_trend_chart_v1$' \
  || { echo "the trend chart module lacks its entry point" >&2; exit 1; }
missing=$(ldd "$root"/usr/lib/velt4630/plugins/velt4630-trendchart.so | grep 'not found' || true)
[ -z "$missing" ] || { echo "the trend chart module misses: $missing" >&2; exit 1; }
echo "velt4630-trendchart.so: entry point present, libraries resolved"
echo "package checks passed"
