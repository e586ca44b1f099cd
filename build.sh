#!/usr/bin/env bash
# Sets up a Debian 12 machine for Zarnivo, builds it, and then starts it or runs every test.
#   ./build.sh run    install what is missing, build, start the program
#   ./build.sh test   install what is missing, check the formatting, then build three times:
#                     the normal build with warnings as errors and every test (window tests
#                     also on Xvfb with a window manager), the decoder's fuzz target for a
#                     minute, and the sanitizer build with the tests that can run under it
set -euo pipefail
cd "$(dirname "$0")"

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev qt6-webengine-dev qt6-tools-dev qt6-translations-l10n libxcb1-dev libicu-dev
    libfluidsynth-dev libgumbo-dev
    timgm6mb-soundfont fluid-soundfont-gm fonts-noto-cjk fonts-lxgw-wenkai fonts-arphic-ukai abcmidi
    xvfb xauth xdotool openbox x11-utils imagemagick desktop-file-utils appstream dpkg-dev
    libgtest-dev libbenchmark-dev clang clang-format libclang-rt-14-dev strace python3
    libgumbo-dev chromium pulseaudio pulseaudio-utils
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Where ccache is installed, builds go through it (three build trees share most objects); it is
# not needed, and this script does not install it.
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

build() { # build-dir, extra cmake arguments...
    local dir=$1
    shift
    # Configure's own summary goes by; its warnings are worth seeing.
    cmake -S . -B "$dir" -G Ninja --log-level=WARNING "${launcher[@]}" "$@"
    cmake --build "$dir"
}

case "${1:-}" in
run)
    install_missing
    build build
    exec ./build/zarnivo
    ;;
test)
    install_missing
    # Every C++ file as .clang-format has it; a drifted file fails the run and is named.
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
    fi
    export QT_QPA_PLATFORM=offscreen
    build build -DZARNIVO_WERROR=ON
    ctest --test-dir build --output-on-failure --timeout 600
    # The text decoder under libFuzzer (clang) for a minute, from the committed seed corpus; what
    # it adds to the corpus, and any crashing input, stays in build-fuzz/fuzz/.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZARNIVO_FUZZ=ON -DZARNIVO_SANITIZE=ON \
        -DZARNIVO_TESTS=OFF -DZARNIVO_BENCHMARKS=OFF --log-level=WARNING "${launcher[@]}"
    cmake --build build-fuzz --target fuzz_decode
    build-fuzz/fuzz/fuzz_decode -max_total_time=60 -max_len=65536 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/fuzz/ build-fuzz/fuzz/corpus fuzz/corpus
    build build-asan -DZARNIVO_WERROR=ON -DZARNIVO_SANITIZE=ON -DZARNIVO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
    ctest --test-dir build-asan --output-on-failure --timeout 900 -LE no-sanitizer
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
