#!/bin/sh
# Installs every Debian package that the build, the tests, the benchmarks and
# the program need. Idempotent and silent: apt runs only when something is
# missing, and the package lists are refreshed only then.
set -eu

PACKAGES="
cmake make ninja-build g++ lld clang-14 libclang-rt-14-dev clang-format-14 pkg-config git python3 ccache
qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev
nlohmann-json3-dev libicu-dev libsqlite3-dev sqlite3 libssl-dev openssl libarchive-dev
libsecret-1-dev gnome-keyring
libgtest-dev libgmock-dev libbenchmark-dev gnuplot-nox
util-linux procps iproute2 dbus dbus-bin dbus-daemon locales xvfb xauth x11-utils libxcb1-dev xfce4-panel xfwm4 xdotool
qt6-translations-l10n libc-l10n gettext desktop-file-utils bootstrap-icons
fonts-inter fonts-quicksand fonts-dejavu-core
"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

missing=""
for package in $PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing="$missing $package" ;;
    esac
done

if [ -n "$missing" ]; then
    echo "deps: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# Tests run as a Czech and as an English desktop: both locales must exist.
for wanted in cs_CZ en_US; do
    if ! locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8\$"; then
        echo "deps: generating $wanted.UTF-8"
        if [ -f /etc/locale.gen ] && grep -q "^# *$wanted.UTF-8 UTF-8" /etc/locale.gen; then
            $SUDO sed -i "s/^# *$wanted.UTF-8 UTF-8/$wanted.UTF-8 UTF-8/" /etc/locale.gen
        elif ! grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
            echo "$wanted.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        fi
        $SUDO locale-gen >/dev/null
    fi
done

# The disk-map benchmark compares the walk with gdu; it skips that line
# without it, so a failed install never stops the setup.
OPTIONAL_PACKAGES="gdu"
for package in $OPTIONAL_PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *)
            echo "deps: installing $package (optional)"
            export DEBIAN_FRONTEND=noninteractive
            if ! { $SUDO apt-get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1 ||
                   { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "$package" >/dev/null 2>&1; }; }; then
                echo "deps: could not install $package; the disk-map benchmark skips its line"
            fi
            ;;
    esac
done
