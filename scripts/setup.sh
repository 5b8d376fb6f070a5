#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# when they are missing. As root it runs apt-get itself; otherwise it prints
# the line to run.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  ccache  # rebuilds, and the package's second build, take unchanged compilations from its cache
  qt6-base-dev qt6-serialport-dev qt6-serialbus-dev libgl1-mesa-dev
  qt6-charts-dev libqt6opengl6-dev  # the trend chart; Charts' CMake package needs OpenGL's
  qt6-translations-l10n  # Qt's own texts (context menus, OK/Yes/No, the file dialog) in Chinese
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libcli11-dev
  fonts-arphic-uming fonts-noto-cjk qt6-translations-l10n socat xvfb xauth
  # Peers for the engine's benchmark only (bench/), never linked by the product.
  libmodbus-dev mbpoll
  python3-pymodbus python3-serial-asyncio  # an independent Modbus TCP server for the network line tests
  dpkg-dev lintian desktop-file-utils appstream libxcb1-dev  # the package: shlibdeps and its checks
  zsh fish  # the shells whose completion the tests try
  libqt6sql6-sqlite libqt6sql6-psql  # the commissioning record: Qt SQL's SQLite and PostgreSQL drivers
  postgresql  # a shared record's tests start their own server in a temporary folder
  poppler-utils  # the batch report's PDF rendered to a picture in tests
  graphviz  # docs/architecture.svg, drawn from the build's link lines and checked against them
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run as root:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
