#!/usr/bin/env bash
# Installs the Debian 12 packages the client, its tests and its test peers need.
# Does nothing when everything is already there; must run as root (or with sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libgtk-3-dev libcairo2-dev libssl-dev zlib1g-dev portaudio19-dev libasound2 libasound2-dev libjack-jackd2-dev libvorbisidec-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core fonts-urw-base35
  python3 openssl vorbis-tools xdotool xclip x11-utils x11-xkb-utils locales
  openbox xfwm4 icewm i3-wm fluxbox dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
