#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and run Vomelta; with
# --test, also what the tests and benchmarks need (a private X server, window
# managers, compositors, tray hosts and a Wayland compositor to run it under).
# Checks first, so it is quick when everything is there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-wayland qt6-translations-l10n
    libpolyclipping-dev libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev fonts-noto-cjk
)
if [ "${1:-}" = --test ]; then
    packages+=(
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth x11-utils xdotool
        openbox fluxbox xfwm4 dbus-daemon picom tint2 trayer weston xwayland
        kwin-x11 mutter metacity icewm i3-wm lxpanel xfce4-panel
        haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    )
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "setup: need root or sudo to install ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
