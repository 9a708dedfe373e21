# libcurl: static, HTTP(S) only, TLS through Schannel so the launcher needs no
# CA bundle or OpenSSL on Windows. Sourced by scripts/setup after cmake_recipe.sh.

# Leave out the sources that compile to nothing here (curl/unused-sources.txt).
while read -r f; do
  case $f in '' | '#'*) continue ;; esac
  grep -qE "(^|[[:space:]])${f//./\\.}([[:space:]]|\$)" "$SRC/lib/Makefile.inc" ||
    { echo "curl.sh: $f is not in lib/Makefile.inc"; exit 1; }
  sed -i -E "s#(^|[[:space:]])${f//./\\.}([[:space:]]|\$)#\1\2#" "$SRC/lib/Makefile.inc"
done <"$RECIPE_DIR/curl/unused-sources.txt"
# Every library source opens with curl_setup.h (or a header that does): one
# precompiled copy of it (windows.h, winsock2.h) instead of one per file.
echo 'target_precompile_headers(${LIB_NAME} PRIVATE curl_setup.h)' >>"$SRC/lib/CMakeLists.txt"
# The library compiled as a few unity sources: most of a file's compile here
# is the per-file start (the precompiled header is loaded each time), not its
# code. version.c defines a name another file declares differently: it
# stays a file of its own.
echo 'set_source_files_properties(version.c PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)' >>"$SRC/lib/CMakeLists.txt"

cmake_recipe "$SRC" \
  -C "$RECIPE_DIR/curl/mingw-checks.cmake" \
  -DPICKY_COMPILER=OFF \
  -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF \
  -DENABLE_MANUAL=OFF \
  -DHTTP_ONLY=ON \
  -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF \
  -DCURL_USE_MBEDTLS=OFF \
  -DCURL_USE_BEARSSL=OFF \
  -DCURL_USE_WOLFSSL=OFF \
  -DCURL_USE_NSS=OFF \
  -DCURL_ZLIB=OFF \
  -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF \
  -DUSE_NGHTTP2=OFF \
  -DUSE_NGTCP2=OFF \
  -DUSE_QUICHE=OFF \
  -DUSE_MSH3=OFF \
  -DUSE_LIBIDN2=OFF \
  -DUSE_WIN32_IDN=OFF \
  -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBSSH=OFF \
  -DCURL_USE_GSSAPI=OFF \
  -DCURL_DISABLE_LDAP=ON \
  -DCURL_CA_BUNDLE=none \
  -DCURL_CA_PATH=none \
  -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=25 \
  -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
