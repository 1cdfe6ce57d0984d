#!/usr/bin/env bash
# Installs, with apt-get, exactly the Debian packages that building and testing
# Quarn need, and only those that are missing. Safe to run again and again: when
# everything is present it changes nothing. This is the one place that knows
# the list.
set -euo pipefail

packages=(
    # toolchain and test harness
    g++ cmake ninja-build pkg-config make
    # the linker (much faster than the default one on the test executables) and
    # the compiler cache that makes a second build on the same machine quick
    mold ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    # the embedded managed runtime and its compiler
    libmono-2.0-dev mono-mcs mono-runtime libmono-corlib4.5-cil libmono-system4.0-cil
    # the JSON library that the first-pass scripts' assembly is compiled against
    libnewtonsoft-json5.0-cil
    # OpenGL ES 1.1 through EGL on Mesa (llvmpipe when there is no GPU)
    libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
    # the platform layer: a window with mouse input, and frames saved as PNG
    libpng-dev libsdl2-dev
    # the data-building tool reads its content sources as JSON
    nlohmann-json3-dev
    # and rasterises fonts with FreeType, the default font from DejaVu Sans
    libfreetype-dev fonts-dejavu-core
    # the game's drawings (Content/Art/*.svg), rasterised at build time, and its
    # rounded display face
    librsvg2-bin fonts-quicksand
    # the CRC-32 of serialized files' metadata
    zlib1g-dev
    # a virtual X display for the windowed tests
    xauth xvfb
    # the audio kit: OpenAL for the device, libsndfile and libopenmpt to decode, sox to meter its renders in tests
    # (and to make the tests' MP3 sounds)
    libopenal-dev libopenmpt-dev libsndfile1-dev sox libsox-fmt-mp3
    # the rigid-body simulation under our physics kit
    libbullet-dev
    # the UDP transport under our networking kit
    libenet-dev
    # the ping and address tests set up a network namespace of their own
    iproute2
    # web requests over HTTP and HTTPS, and the LZMA decoder of web streams
    libcurl4-openssl-dev liblzma-dev
    # the social clients' request signing (HMAC-SHA1), and the reference signer their tests compare with
    libssl-dev python3-oauthlib
    # web-request tests: loopback servers in Python, a test certificate authority, LZMA containers
    python3 openssl xz-utils
    # JPEG decoding of textures
    libjpeg62-turbo-dev
    # test references for textures: ETC1 and DXT decoders, a PNG checker, djpeg
    android-libetc1-dev libsquish-dev pngcheck libjpeg-turbo-progs
    # numpy, for the reference scripts that regenerate the bit-packing golden tables
    # and for the texture-matrix tests (Runtime/Shaders/Tests)
    python3-numpy
    # the independent reference that makes the curve tests' goldens (Runtime/Animation/Tests)
    python3-scipy
    # the ELF hash reference that makes the binding-hash goldens (Runtime/Animation/Tests)
    python3-pyelftools
    # an independent reference for the transform tests' expected values
    libglm-dev
    # the shader language's scanner and parser are generated at build time
    flex bison
    # SDL 1.2's key names, the reference for the input manager's key-name table
    libsdl1.2-compat-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
