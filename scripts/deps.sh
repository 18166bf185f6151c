# Installs the Debian packages a step needs. Sourced by run.sh and test.sh.
# Usage: ensure_packages pkg...   (apt-get when root; otherwise prints the exact command and stops)
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    # Several steps may ask for the same package: it is named once.
    [[ " ${missing[*]} " == *" $p "* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them, then run this again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || { echo "apt-get update failed" >&2; exit 1; }
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
    { echo "apt-get install failed for: ${missing[*]}" >&2; exit 1; }
}

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libsdl2-dev libx11-dev libxext-dev libwayland-dev libpng-dev
  libgif-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev g++-mingw-w64-x86-64-posix
  xvfb xauth xdotool openbox x11-utils tmux ffmpeg gifsicle imagemagick pngcheck python3 valgrind procps
  dpkg-dev file lintian desktop-file-utils appstream libxml2-utils mandoc man-db xscreensaver-data
  xscreensaver weston xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
# The Windows programs: the cross compiler (posix threads), its binutils (windres), GoogleTest's sources
# (built for Windows), the installer's compiler, the icon's maker, and Wine with a virtual X server to
# test them.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest nsis icoutils wine wine64 xvfb
  xauth xdotool x11-utils imagemagick unzip)
# scripts/windows.sh: the native tools that make the icon, the cross compiler, windres, NSIS, icotool.
WINDOWS_BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libpng-dev g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 nsis icoutils)
WEB_BUILD_PACKAGES=(emscripten cmake ninja-build)
WEB_TEST_PACKAGES=(chromium nodejs python3)  # npm: Debian's own package, unless nodejs brings it
