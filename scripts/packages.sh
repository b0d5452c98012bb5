# Debian 12 packages Velmora needs, and a helper that installs only the
# missing ones. Sourced by the build scripts.
BUILD_PACKAGES="g++ cmake ninja-build qt6-base-dev qt6-svg-dev qt6-translations-l10n qt6-qpa-plugins fonts-liberation fonts-dejavu-core"
TEST_PACKAGES="poppler-utils"
BENCH_PACKAGES="libbenchmark-dev python3"
# A server installation: libpq (its headers to build, libpq5 at run time);
# the tests and the server benchmark start throwaway PostgreSQL 15 clusters,
# and the benchmark also reads through Qt's PostgreSQL driver to compare.
BUILD_PACKAGES="$BUILD_PACKAGES libpq-dev"
TEST_PACKAGES="$TEST_PACKAGES postgresql-15"
BENCH_PACKAGES="$BENCH_PACKAGES postgresql-15 libqt6sql6-psql"
# Spreadsheets out and in: libxlsxwriter writes XLSX, libzip makes and opens
# the zips; the tests read what was written with readers of their own
# (xlsx2csv, liborcus, Python's csv module).
BUILD_PACKAGES="$BUILD_PACKAGES pkgconf libxlsxwriter-dev libzip-dev"
TEST_PACKAGES="$TEST_PACKAGES xlsx2csv liborcus-dev python3"

# The seat plan read over AT-SPI as a screen reader reads it: an X server, a
# private D-Bus session and the accessibility bus, and Python's AT-SPI client.
TEST_PACKAGES="$TEST_PACKAGES xvfb dbus-daemon dbus-bin at-spi2-core python3-pyatspi"

install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root to install: ${missing[*]}" >&2; return 1; }
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
