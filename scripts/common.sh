# Shared by run.sh and test.sh: installs what is missing (Debian 12) and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${SLABWRIGHT_BUILD_DIR:-$ROOT/build}"
PACKAGES=(cmake g++ make qt6-base-dev libxcb1-dev pkgconf libreoffice-calc libreoffice-dev xvfb xauth xdotool fonts-liberation)
# The tests also build and check the Debian package, and watch the window beside a visible office
# under a window manager of their own.
TEST_PACKAGES=(dpkg-dev file desktop-file-utils appstream unzip openbox x11-utils lintian)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing [PACKAGE...]: the program's packages and any others named.
install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# build [CMAKE_OPTION...]: configures and builds $BUILD.
build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD" -j "$(nproc)"
}
