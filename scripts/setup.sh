# Shared by every script: the Debian packages each job needs, in layers, and
# the set-up that installs the missing ones, then configures and builds into
# a build folder. Source it; it defines moxa_setup and moxa_install_*.
#
# Building and running the demo (scripts/run-demo) needs only the first list;
# each other job adds its own: the tests (scripts/run-tests), fuzzing
# (scripts/fuzz), the browser and Windows builds, making a release
# (scripts/release) and checking it (scripts/check-release).

# Building the program and its data, and running it (on a desktop, or
# captured on a private X server when there is no display).
MOXA_PACKAGES=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-mixer-dev libjpeg62-turbo-dev libpng-dev libdeflate-dev libmp3lame-dev
  # Dev mode's status strip: text through SDL2_ttf in DejaVu Sans Mono.
  libsdl2-ttf-dev fonts-dejavu-core
  # The soundtrack decoded for dev mode's analysis (and --analyse): libmpg123's
  # header; the library itself is opened at run time.
  libmpg123-dev
  libgl1 libglu1-mesa libgl1-mesa-dri libglx-mesa0 libx11-dev
  libgl-dev libglx-dev libglu1-mesa-dev
  # The framebuffer configurations in one GLX request (XCB), without loading the GL driver.
  libxcb-glx0-dev
  # Without a display run-demo captures the show on a private X server.
  xvfb xauth
)

# The tests and benchmarks: GoogleTest and Google Benchmark; the core fonts
# that SDL's X11 error box needs (xvfb only recommends them, and recommends
# are not installed); xdotool and xwininfo/xprop drive and watch the real
# program; openbox is the window manager under which the window's outer frame
# is checked. Capture to video (ffmpeg) and split capture
# (scripts/capture-parallel: GNU parallel, which brings other machines'
# pieces back with rsync) are tested too, over real OpenSSH as well: sshd
# on hosts made of network namespaces (iproute2's ip netns).
MOXA_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xfonts-base xdotool x11-utils openbox
  ffmpeg parallel rsync
  openssh-client openssh-server iproute2
)

# Fuzzing the readers (scripts/fuzz): clang with libFuzzer and the
# sanitizers' runtimes, and llvm-symbolizer for readable reports.
MOXA_FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm-14)

# The browser build and its check (scripts/build-web, run-web, test-web), kept
# apart because they are large (about 1.2 GB): Emscripten (with Debian's
# nodejs and its modules), headless Chromium, python3 for the page server, and
# zopfli, which compresses the page's files a twentieth smaller than gzip.
MOXA_WEB_PACKAGES=(emscripten chromium python3 zopfli)

# The Windows build and its check (scripts/build-windows, test-windows), also
# kept apart (about 1.4 GB): mingw-w64's C++ compiler and zlib built for it,
# GoogleTest's sources (the unit tests are cross-compiled too), Wine (64-bit
# only) to run them and the program, zip for the package, and PulseAudio for
# a sound device with a null sink.
MOXA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest wine wine64 zip pulseaudio python3)

# Making a release (scripts/release): CPack's Debian package works out its
# dependencies with dpkg-shlibdeps (dpkg-dev), finding the binaries with file;
# zip packs the web folder.
MOXA_RELEASE_PACKAGES=(dpkg-dev file zip)

# Checking a release where it lands (scripts/check-release): a brand-new
# Debian 12 root made by mmdebstrap, checked from outside with lintian and
# desktop-file-validate; unzip for the archives.
MOXA_RELEASE_CHECK_PACKAGES=(mmdebstrap lintian desktop-file-utils unzip)

moxa_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

moxa_install_packages() { moxa_install_list "${MOXA_PACKAGES[@]}"; }
moxa_install_test_packages() { moxa_install_list "${MOXA_TEST_PACKAGES[@]}"; }
moxa_install_fuzz_packages() { moxa_install_list "${MOXA_FUZZ_PACKAGES[@]}"; }
moxa_install_web_packages() { moxa_install_list "${MOXA_WEB_PACKAGES[@]}"; }
moxa_install_windows_packages() { moxa_install_list "${MOXA_WINDOWS_PACKAGES[@]}"; }
moxa_install_release_packages() { moxa_install_list "${MOXA_RELEASE_PACKAGES[@]}"; }
moxa_install_release_check_packages() { moxa_install_list "${MOXA_RELEASE_CHECK_PACKAGES[@]}"; }

# Installs those of the named packages that are missing.
moxa_install_list() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# moxa_configure BUILD_DIR [extra cmake arguments...]
# A build folder configured for the first time leaves out the tests and
# benchmarks (their packages are another layer); one configured before keeps
# its choice, so the desktop program, its data and the browser and Windows
# builds can share run-tests' build/.
moxa_configure() {
  local build_dir="$1"
  shift
  local first=()
  [ -f "$build_dir/CMakeCache.txt" ] || first=(-DMOXA_TESTS=OFF -DMOXA_BENCHES=OFF)
  cmake -S "$(moxa_root)" -B "$build_dir" "${first[@]}" "$@" >/dev/null
}

# moxa_setup BUILD_DIR [extra cmake arguments...]
# Installs the building packages, configures and builds everything the
# configuration holds.
moxa_setup() {
  local build_dir="$1"
  shift
  moxa_install_packages || return 1
  moxa_configure "$build_dir" "$@" || return 1
  cmake --build "$build_dir" -j "$(nproc)" || return 1
}
