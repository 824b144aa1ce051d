# Shared by run-demo and run-tests: installs the Debian packages that are
# missing, then configures and builds into a build folder. Source it; it
# defines moxa_setup.

# Everything the project needs to build, make its data, run and test.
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
  libgtest-dev libgmock-dev libbenchmark-dev
  # Tests: private X servers, and the core fonts that SDL's X11 error box
  # needs (xvfb only recommends them, and recommends are not installed);
  # xdotool and xwininfo/xprop drive and watch the real program; openbox is the
  # window manager under which the window's outer frame is checked.
  xvfb xauth xfonts-base xdotool x11-utils openbox
  # Capture to video; split capture (scripts/capture-parallel) runs its pieces
  # with GNU parallel, which brings other machines' pieces back with rsync.
  ffmpeg parallel rsync
  # Fuzzing the readers (scripts/fuzz): clang with libFuzzer and the
  # sanitizers' runtimes, and llvm-symbolizer for readable reports.
  clang libclang-rt-14-dev llvm-14
)

# The browser build and its check (scripts/build-web, run-web, test-web), kept
# apart because they are large (about 1.2 GB): Emscripten (with Debian's
# nodejs and its modules), headless Chromium, and python3 for the page server.
MOXA_WEB_PACKAGES=(emscripten chromium python3)

# The Windows build and its check (scripts/build-windows, test-windows), also
# kept apart (about 1.4 GB): mingw-w64's C++ compiler and zlib built for it,
# Wine (64-bit only) to run the program, zip for the package, and PulseAudio
# for a sound device with a null sink.
MOXA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 zip pulseaudio python3)

moxa_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

moxa_install_packages() {
  moxa_install_list "${MOXA_PACKAGES[@]}"
}

moxa_install_web_packages() {
  moxa_install_list "${MOXA_WEB_PACKAGES[@]}"
}

moxa_install_windows_packages() {
  moxa_install_list "${MOXA_WINDOWS_PACKAGES[@]}"
}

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

# moxa_setup BUILD_DIR [extra cmake arguments...]
moxa_setup() {
  local build_dir="$1"
  shift
  moxa_install_packages || return 1
  cmake -S "$(moxa_root)" -B "$build_dir" "$@" >/dev/null || return 1
  cmake --build "$build_dir" -j "$(nproc)" || return 1
}
