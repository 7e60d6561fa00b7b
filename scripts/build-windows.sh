#!/usr/bin/env bash
# Builds the Windows x64 package build-windows/voxmire-windows-x64.zip on a Debian 12
# machine with Debian's MinGW-w64, from nothing but Debian's own package archive.
#
#   scripts/build-windows.sh                 dependencies (once), the program, the zip
#   scripts/build-windows.sh --deps-only [NAME...]
#                                            only the dependencies (all, or those named)
#   scripts/build-windows.sh --cache-status  says whether every dependency is built already
#                                            (exit 0) or not (exit 1), building nothing
#
# The dependencies are cross-built from Debian's source packages, fetched through an
# apt configuration of this script's own (the system's apt sources stay as they are),
# into ~/.cache/voxmire-windows/<key>/prefix, where <key> is made of the source package
# versions: a dependency already installed there is not built again, and a new
# version makes a new folder. VOXMIRE_WINDOWS_CACHE moves the cache; VOXMIRE_JOBS sets
# the build's parallel jobs (default: the number of cores). Builds run under nice.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
CACHE="${VOXMIRE_WINDOWS_CACHE:-$HOME/.cache/voxmire-windows}"
JOBS="${VOXMIRE_JOBS:-$(nproc)}"
TRIPLE=x86_64-w64-mingw32
NICE=(nice -n 19)

DEPS_ONLY=0
CACHE_STATUS=0
ONLY=()
if [[ "${1:-}" == "--deps-only" ]]; then
  DEPS_ONLY=1
  shift
  ONLY=("$@")
elif [[ "${1:-}" == "--cache-status" ]]; then
  CACHE_STATUS=1
fi

say() { printf 'build-windows: %s\n' "$*"; }
die() { printf 'build-windows: %s\n' "$*" >&2; exit 1; }

# --- Debian packages this machine needs -------------------------------------------
HOST_PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev
               cmake ninja-build make pkg-config tcl zip unzip
               qt6-base-dev qt6-base-dev-tools)
missing=()
for p in "${HOST_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]} && !CACHE_STATUS)); then
  say "installing ${missing[*]}"
  SUDO=()
  [[ $(id -u) -eq 0 ]] || SUDO=(sudo)
  "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- Debian's source packages, through an apt configuration of our own --------------
APT_DIR="$CACHE/apt"
mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial"
# The same archive the system's binary packages come from.
ARCHIVE_URI="$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
[[ -n "$ARCHIVE_URI" ]] || ARCHIVE_URI="$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)"
[[ -n "$ARCHIVE_URI" ]] || ARCHIVE_URI=http://deb.debian.org/debian
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s bookworm main\n' \
  "$ARCHIVE_URI" >"$APT_DIR/sources.list"
APT_OPTS=(-o "Dir::Etc::sourcelist=$APT_DIR/sources.list" -o Dir::Etc::sourceparts=/dev/null
          -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache"
          -o APT::Sandbox::User=root)
if [[ -z "$(find "$APT_DIR/lists" -maxdepth 1 -name '*Sources*' -mmin -1440 2>/dev/null)" ]]; then
  say "reading the source package index of $ARCHIVE_URI"
  apt-get "${APT_OPTS[@]}" update >"$APT_DIR/update.log" 2>&1 || die "apt-get update failed: see $APT_DIR/update.log"
fi

source_version() {
  apt-cache "${APT_OPTS[@]}" showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -V | tail -n1
}

# name:source package (the order is the build order: OGRE needs zlib, Qt needs nothing of ours)
DEPENDENCIES=(lz4:lz4 expat:expat sqlite3:sqlite3 libpng:libpng1.6 googletest:googletest
              qt6-base:qt6-base ogre:ogre-1.12 mariadb:mariadb)
declare -A VERSION
versions_text="zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"$'\n'
for entry in "${DEPENDENCIES[@]}"; do
  name="${entry%%:*}"; pkg="${entry#*:}"
  VERSION[$name]="$(source_version "$pkg")"
  [[ -n "${VERSION[$name]}" ]] || die "no source package $pkg in $ARCHIVE_URI"
  versions_text+="$pkg ${VERSION[$name]}"$'\n'
done
versions_text+="$($TRIPLE-g++-posix -dumpversion) mingw-w64 $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"$'\n'
KEY="$(printf '%s' "$versions_text" | sha256sum | cut -c1-16)"
WORK="$CACHE/$KEY"
PREFIX="$WORK/prefix"
SRC="$WORK/src"
LOGS="$WORK/logs"
if ((CACHE_STATUS)); then
  absent=()
  for entry in "${DEPENDENCIES[@]}"; do
    name="${entry%%:*}"
    # The program runs without the MariaDB client.
    [[ "$name" == mariadb || -f "$PREFIX/.installed/$name" ]] || absent+=("$name")
  done
  if ((${#absent[@]})); then
    say "the dependency cache $PREFIX lacks ${absent[*]}"
    exit 1
  fi
  say "the dependency cache $PREFIX is complete"
  exit 0
fi
mkdir -p "$PREFIX/.installed" "$SRC" "$LOGS"
printf '%s' "$versions_text" >"$WORK/versions.txt"
say "dependencies in $PREFIX"

# Unpacks a source package (with Debian's patches) and prints its folder.
unpack() {
  local pkg="$1" version="$2" dir
  dir="$SRC/$pkg-${version#*:}"
  if [[ ! -f "$dir/.unpacked" ]]; then
    rm -rf "$dir" "$SRC/download-$pkg"
    mkdir -p "$SRC/download-$pkg"
    (cd "$SRC/download-$pkg" &&
      apt-get "${APT_OPTS[@]}" source --download-only "$pkg=$version" &&
      dpkg-source --no-check -x ./*.dsc "$dir") >"$LOGS/$pkg.source.log" 2>&1 || return 1
    rm -rf "$SRC/download-$pkg"
    touch "$dir/.unpacked"
  fi
  printf '%s\n' "$dir"
}

CMAKE_CROSS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVOXMIRE_WINDOWS_PREFIX="$PREFIX"
             -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release)

cmake_build() {  # source folder, build folder, cmake options...
  local src="$1" build="$2"
  shift 2
  rm -rf "$build"
  "${NICE[@]}" cmake -S "$src" -B "$build" "${CMAKE_CROSS[@]}" "$@"
  "${NICE[@]}" cmake --build "$build" -j "$JOBS"
  "${NICE[@]}" cmake --install "$build"
}

build_lz4() {
  # The program loads LZ4 at run time by the name lz4.dll.
  cmake_build "$1/build/cmake" "$2" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
    -DLZ4_BUILD_CLI=OFF -DLZ4_BUILD_LEGACY_LZ4C=OFF
  cp "$PREFIX/bin/liblz4.dll" "$PREFIX/bin/lz4.dll"
}

build_expat() {
  # Debian's security fixes test "#if XML_DTD == 1", which its configure script defines
  # and the CMake files leave without a value: the configured header is given the value.
  local src="$1/expat" build="$2"
  rm -rf "$build"
  "${NICE[@]}" cmake -S "$src" -B "$build" "${CMAKE_CROSS[@]}" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$build/expat_config.h"
  "${NICE[@]}" cmake --build "$build" -j "$JOBS"
  "${NICE[@]}" cmake --install "$build"
}

build_sqlite3() {
  # The amalgamation is generated on this machine (it needs tclsh), then compiled for Windows.
  local src="$1" build="$2"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$build" && "${NICE[@]}" "$src/configure" --disable-tcl >/dev/null &&
    "${NICE[@]}" make -j "$JOBS" sqlite3.c >/dev/null)
  "${NICE[@]}" $TRIPLE-gcc-posix -O2 -c "$build/sqlite3.c" -o "$build/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION
  $TRIPLE-ar rcs "$build/libsqlite3.a" "$build/sqlite3.o"
  install -D -m644 "$build/libsqlite3.a" "$PREFIX/lib/libsqlite3.a"
  install -D -m644 "$build/sqlite3.h" "$PREFIX/include/sqlite3.h"
  install -D -m644 "$src/src/sqlite3ext.h" "$PREFIX/include/sqlite3ext.h" 2>/dev/null ||
    install -D -m644 "$build/sqlite3ext.h" "$PREFIX/include/sqlite3ext.h"
}

build_libpng() {
  cmake_build "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_ROOT=/usr/$TRIPLE
}

build_googletest() {
  # For the tests that run under Wine.
  cmake_build "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF
}

build_qt6-base() {
  cmake_build "$1" "$2" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_accessibility=OFF -DFEATURE_tabletevent=OFF -DINPUT_opengl=desktop \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_icu=OFF -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF
}

build_ogre() {
  # OgreMain, the GL render system and the image codec the program loads, nothing else.
  cmake_build "$1" "$2" -DOGRE_STATIC=OFF -DOGRE_BUILD_DEPENDENCIES=OFF \
    -DOGRE_BUILD_SAMPLES=OFF -DOGRE_BUILD_TESTS=OFF -DOGRE_BUILD_TOOLS=OFF -DOGRE_INSTALL_SAMPLES=OFF \
    -DOGRE_INSTALL_DOCS=OFF -DOGRE_INSTALL_PDB=OFF -DOGRE_BUILD_XSIIMPORTER=OFF \
    -DOGRE_BUILD_RENDERSYSTEM_GL=ON -DOGRE_BUILD_RENDERSYSTEM_GL3PLUS=OFF -DOGRE_BUILD_RENDERSYSTEM_GLES2=OFF \
    -DOGRE_BUILD_RENDERSYSTEM_D3D9=OFF -DOGRE_BUILD_RENDERSYSTEM_D3D11=OFF -DOGRE_BUILD_RENDERSYSTEM_VULKAN=OFF \
    -DOGRE_BUILD_RENDERSYSTEM_TINY=OFF \
    -DOGRE_BUILD_PLUGIN_STBI=ON -DOGRE_BUILD_PLUGIN_FREEIMAGE=OFF -DOGRE_BUILD_PLUGIN_EXRCODEC=OFF \
    -DOGRE_BUILD_PLUGIN_ASSIMP=OFF -DOGRE_BUILD_PLUGIN_BSP=OFF -DOGRE_BUILD_PLUGIN_OCTREE=OFF \
    -DOGRE_BUILD_PLUGIN_PFX=OFF -DOGRE_BUILD_PLUGIN_PCZ=OFF -DOGRE_BUILD_PLUGIN_DOT_SCENE=OFF \
    -DOGRE_BUILD_PLUGIN_CG=OFF -DOGRE_BUILD_PLUGIN_GLSLANG=OFF -DOGRE_BUILD_PLUGIN_RSIMAGE=OFF \
    -DOGRE_BUILD_COMPONENT_BITES=OFF -DOGRE_BUILD_COMPONENT_OVERLAY=OFF -DOGRE_BUILD_COMPONENT_PAGING=OFF \
    -DOGRE_BUILD_COMPONENT_PROPERTY=OFF -DOGRE_BUILD_COMPONENT_RTSHADERSYSTEM=OFF \
    -DOGRE_BUILD_COMPONENT_TERRAIN=OFF -DOGRE_BUILD_COMPONENT_VOLUME=OFF \
    -DOGRE_BUILD_COMPONENT_MESHLODGENERATOR=OFF -DOGRE_BUILD_COMPONENT_PYTHON=OFF \
    -DOGRE_BUILD_COMPONENT_JAVA=OFF -DOGRE_BUILD_COMPONENT_CSHARP=OFF -DOGRE_BUILD_COMPONENT_OVERLAY_IMGUI=OFF \
    -DOGRE_CONFIG_ENABLE_ZIP=OFF -DOGRE_CONFIG_THREADS=3 -DOGRE_CONFIG_THREAD_PROVIDER=std \
    -DCMAKE_DISABLE_FIND_PACKAGE_SWIG=ON -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_FreeImage=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_assimp=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZZip=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON -DCMAKE_DISABLE_FIND_PACKAGE_pugixml=ON
}

build_mariadb() {
  # Only Connector/C (libmariadb), the client library the program loads at run time.
  cmake_build "$1/libmariadb" "$2" -DWITH_SSL=OFF -DWITH_UNIT_TESTS=OFF -DWITH_EXTERNAL_ZLIB=ON \
    -DZLIB_ROOT=/usr/$TRIPLE -DCLIENT_PLUGIN_DIALOG=STATIC -DCLIENT_PLUGIN_SHA256_PASSWORD=OFF \
    -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=OFF -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF \
    -DCLIENT_PLUGIN_REMOTE_IO=OFF -DCLIENT_PLUGIN_PVIO_NPIPE=STATIC -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC
}

build_dependency() {
  local name="$1" pkg="$2" version="${VERSION[$1]}" src start seconds
  if [[ -f "$PREFIX/.installed/$name" ]]; then
    say "$name $version: built already"
    return 0
  fi
  start=$(date +%s)
  if ! src="$(unpack "$pkg" "$version")"; then
    say "$name $version: FAILED to fetch the source package $pkg, see $LOGS/$pkg.source.log"
    return 1
  fi
  if "build_$name" "$src" "$WORK/build/$name" >"$LOGS/$name.log" 2>&1; then
    seconds=$(($(date +%s) - start))
    printf '%s %s seconds\n' "$version" "$seconds" >"$PREFIX/.installed/$name"
    say "$name $version: built in $((seconds / 60)) min $((seconds % 60)) s"
    rm -rf "$WORK/build/$name"
  else
    say "$name $version: FAILED, see $LOGS/$name.log"
    return 1
  fi
}

failed=()
for entry in "${DEPENDENCIES[@]}"; do
  name="${entry%%:*}"; pkg="${entry#*:}"
  if ((${#ONLY[@]})) && [[ ! " ${ONLY[*]} " == *" $name "* ]]; then continue; fi
  build_dependency "$name" "$pkg" || failed+=("$name")
done
# The program runs without the MariaDB client (no shared custom-block database).
required_failed=()
for name in "${failed[@]}"; do [[ "$name" == mariadb ]] || required_failed+=("$name"); done
((${#required_failed[@]} == 0)) || die "dependencies not built: ${required_failed[*]}"
((DEPS_ONLY == 0)) || exit 0

# --- The program -------------------------------------------------------------------
# The build runs the world generator and the texture and mesh makers: they are built
# for this machine first, from the same sources.
HOST_BUILD="$ROOT/build-windows/host"
mkdir -p "$ROOT/build-windows"
"$ROOT/scripts/install-deps.sh" >/dev/null
say "building the build-time tools for this machine in $HOST_BUILD"
"${NICE[@]}" cmake -S "$ROOT" -B "$HOST_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVOXMIRE_BUILD_TESTS=OFF -DVOXMIRE_BUILD_BENCH=OFF >"$HOST_BUILD.configure.log" 2>&1 ||
  { cat "$HOST_BUILD.configure.log" >&2; die "configuring the build-time tools failed"; }
"${NICE[@]}" cmake --build "$HOST_BUILD" -j "$JOBS" \
  --target voxmire-tool voxmire-make-resources voxmire-make-torch-mesh >"$HOST_BUILD.build.log" 2>&1 ||
  { tail -n 40 "$HOST_BUILD.build.log" >&2; die "building the build-time tools failed"; }

BUILD="$ROOT/build-windows/windows"
WITH_TESTS="${VOXMIRE_WINDOWS_TESTS:-ON}"
say "building Voxmire for Windows in $BUILD"
"${NICE[@]}" cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DVOXMIRE_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DVOXMIRE_HOST_TOOLS_DIR="$HOST_BUILD/bin" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DVOXMIRE_BUILD_BENCH=OFF -DVOXMIRE_BUILD_TESTS="$WITH_TESTS" >"$BUILD.configure.log" 2>&1 ||
  { cat "$BUILD.configure.log" >&2; die "configuring the program failed"; }
"${NICE[@]}" cmake --build "$BUILD" -j "$JOBS" >"$BUILD.build.log" 2>&1 ||
  { grep -E -B2 -A8 'error|FAILED' "$BUILD.build.log" | head -n 80 >&2; die "building the program failed: see $BUILD.build.log"; }

# --- The package -------------------------------------------------------------------
PACKAGE="$ROOT/build-windows/package/Voxmire"
ZIP="$ROOT/build-windows/voxmire-windows-x64.zip"
say "packing $ZIP"
rm -rf "$PACKAGE" "$ZIP"
mkdir -p "$PACKAGE"
cp "$BUILD/bin/voxmire.exe" "$BUILD/bin/voxmire-tool.exe" "$PACKAGE/"
cp -r "$BUILD/bin/Textures" "$BUILD/bin/demo-world" "$PACKAGE/"
cp "$BUILD/bin/demo.xml" "$BUILD/bin/help.html" "$BUILD/bin/voxmire.settings" "$PACKAGE/"
cp "$ROOT/resources/README-Windows.txt" "$PACKAGE/"
# OGRE: the plugins the program loads by name beside itself, and the shadow programs.
cp "$PREFIX/bin/RenderSystem_GL.dll" "$PREFIX/bin/Codec_STBI.dll" "$PACKAGE/"
mkdir -p "$PACKAGE/Media"
cp -r "$PREFIX/Media/ShadowVolume" "$PACKAGE/Media/"
# Qt's plugins: the Windows platform (required), the native widget style and image formats.
mkdir -p "$PACKAGE/platforms"
cp "$PREFIX/plugins/platforms/qwindows.dll" "$PACKAGE/platforms/"
for folder in styles imageformats; do
  if [[ -d "$PREFIX/plugins/$folder" ]]; then
    mkdir -p "$PACKAGE/$folder"
    cp "$PREFIX/plugins/$folder/"*.dll "$PACKAGE/$folder/"
  fi
done
# Libraries loaded by name at run time.
cp "$PREFIX/bin/lz4.dll" "$PACKAGE/"
for client in "$PREFIX/bin/libmariadb.dll" "$PREFIX/lib/mariadb/libmariadb.dll"; do
  if [[ -f "$client" ]]; then cp "$client" "$PACKAGE/"; fi
done
# Every DLL the programs and plugins import, found among the dependencies and MinGW's
# runtime; the system's own DLLs are not copied.
DLL_FOLDERS=("$PREFIX/bin" "/usr/$TRIPLE/lib" "$(dirname "$($TRIPLE-g++-posix -print-libgcc-file-name)")")
find_dll() {
  local folder
  for folder in "${DLL_FOLDERS[@]}"; do
    [[ -f "$folder/$1" ]] && { printf '%s\n' "$folder/$1"; return 0; }
  done
  return 1
}
changed=1
while ((changed)); do
  changed=0
  while IFS= read -r -d '' module; do
    while read -r dll; do
      [[ -f "$PACKAGE/$dll" ]] && continue
      if source_dll="$(find_dll "$dll")"; then
        cp "$source_dll" "$PACKAGE/"
        changed=1
      fi
    done < <($TRIPLE-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done < <(find "$PACKAGE" \( -name '*.exe' -o -name '*.dll' \) -print0)
done
# The programs are built without debugging symbols; MinGW's runtime DLLs come with theirs.
find "$PACKAGE" \( -name '*.exe' -o -name '*.dll' \) -exec $TRIPLE-strip --strip-unneeded {} +
(cd "$(dirname "$PACKAGE")" && zip -qr9 "$ZIP" "$(basename "$PACKAGE")")
say "done: $ZIP ($(du -h "$ZIP" | cut -f1))"
