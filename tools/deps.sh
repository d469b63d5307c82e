#!/usr/bin/env bash
# Installs the Debian packages Modelith builds, tests and runs with; only what is missing.
# Runs as root (or through sudo when present). Safe to run again.
set -euo pipefail

PACKAGES=(
  # tool chain
  build-essential cmake ninja-build pkg-config ccache clang lld git locales
  # scripting, storage, geometry
  lua5.4 liblua5.4-dev lua-filesystem lua-filesystem-dev
  libsqlite3-dev sqlite3 libpolyclipping-dev libcgal-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc
  # the MySQL data source of the ODBC provider and its tests (server, client, Connector/ODBC)
  mariadb-server mariadb-client odbc-mariadb
  # rendering and images
  libembree-dev libtbb-dev libassimp-dev assimp-utils cimg-dev libjpeg62-turbo-dev libgif-dev
  libgl-dev libglu1-mesa-dev libegl-dev libepoxy-dev libgl1-mesa-dri libegl-mesa0
  # OpenMP of clang (the pixel loops of the artistic renderer; gcc brings its own)
  libomp-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core libjpeg-turbo-progs imagemagick
  # user interface
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-image-formats-plugins libqt6opengl6-dev qt6-svg-dev libqscintilla2-qt6-dev
  xvfb xauth xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl
  # the screen saver kept away while a movie is recorded (X11 screen-saver extension)
  libxss-dev
  # the session kept awake while the photon renderer renders (the screen saver's D-Bus service);
  # its test runs its own bus daemon
  libdbus-1-dev dbus-daemon
  # the clipboard of another program, for the copy and paste test between processes
  xclip
  # network
  libcurl4-openssl-dev
  # the signature check of downloaded scripts; its tests sign with minisign and list an FTP server
  libsodium-dev minisign python3-pyftpdlib openssl
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3 python3-scipy python3-fonttools python3-shapely
  # the photon renderer's denoise oracle (G'MIC's smooth)
  gmic
  # the independent reader of our DXF files (the OBJ files are read by assimp-utils)
  python3-ezdxf
  # the half floats of the tracer are checked against numpy's float16
  python3-numpy
  # the peer renderer of the global-illumination tracer's check
  povray
  # the PDF output of printing: page count, pictures and rendering (pdfinfo, pdfimages, pdftoppm)
  poppler-utils
  # the independent reader of enhanced metafiles (EMF to PNG)
  inkscape
  # the solid kernel's oracles: OpenSCAD's differences (CGAL's convex partition comes with libcgal-dev)
  openscad
  # the scripted meshes' oracle: admesh checks their solids for parts and backwards edges
  admesh
  # the end-to-end check of the studio, its request sender and its trace console
  tmux socat
  # the independent reader of the AVI movies (ffprobe, and ffmpeg decoding their frames)
  ffmpeg
  # input into the studio under Xvfb (tools/page2d_e2e.sh)
  xdotool
  # the photographic render's checks: a reader of its scene file and a tracer that renders it
  libxml2-utils embree-tools
)

# One query for all: the installed ones among them.
declare -A installed=()
while read -r p; do installed[$p]=1; done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '/ install ok installed$/ { print $1 }')
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

# The tests prove that a locale with a decimal comma changes nothing: they need one.
ensure_test_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^fr_FR\.utf-\?8$'; then
    echo "deps: generating the fr_FR.UTF-8 locale"
    $SUDO localedef -i fr_FR -c -f UTF-8 fr_FR.UTF-8
  fi
}

SUDO=""
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then SUDO=sudo; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: all ${#PACKAGES[@]} packages present"
  ensure_test_locale
  exit 0
fi
if [ "$(id -u)" -ne 0 ] && [ -z "$SUDO" ]; then
  echo "deps: missing packages and not root: ${missing[*]}" >&2; exit 1
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_test_locale
