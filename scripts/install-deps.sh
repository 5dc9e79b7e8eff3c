#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Idempotent: does nothing (and needs no network) when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsparsehash-dev nlohmann-json3-dev zlib1g-dev liblzma-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libbullet-dev libopenal-dev libmpg123-dev libvorbis-dev libogg-dev libxmp-dev libmp3lame-dev
  libcurl4-openssl-dev libenet-dev flex bison fonts-dejavu-core
  mono-mcs mono-runtime-boehm libmonoboehm-2.0-dev libmono-2.0-dev libmono-corlib4.5-cil libmono-system-core4.0-cil libmono-system4.0-cil libmono-security4.0-cil libmono-system-xml4.0-cil libmono-system-configuration4.0-cil
  libtinyobjloader-dev
  ca-certificates nettle-dev python3
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libxml2-dev libsdl2-ttf-dev
  libcairo2-dev libcpp-httplib-dev libssl-dev libsqlite3-dev openssl libpqxx-dev postgresql
  xvfb xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
# The PostgreSQL server is here for the game server's tests, which start their own in a temporary
# folder: the package must not create and start a system cluster of its own.
$SUDO mkdir -p /etc/postgresql-common/createcluster.d
echo "create_main_cluster = false" | $SUDO tee /etc/postgresql-common/createcluster.d/no-main-cluster.conf >/dev/null
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
