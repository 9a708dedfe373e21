# A compiler cache outside the work tree, so a clean clone (as CI makes) and
# several work trees on one machine reuse each other's objects: paths under the
# source folder are hashed relative to it, and the build folder is left out.
option(VYRN_COMPILER_CACHE "Compile through ccache when it is installed" ON)
find_program(VYRN_CCACHE ccache)
if(VYRN_COMPILER_CACHE AND VYRN_CCACHE)
  if(DEFINED ENV{VYRN_CCACHE_DIR} AND NOT "$ENV{VYRN_CCACHE_DIR}" STREQUAL "")
    set(VYRN_CCACHE_DIR "$ENV{VYRN_CCACHE_DIR}")
  else()
    set(VYRN_CCACHE_DIR /var/cache/vyrn/ccache)
  endif()
  set(vyrn_launcher ${CMAKE_COMMAND} -E env CCACHE_DIR=${VYRN_CCACHE_DIR}
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=8G ${VYRN_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${vyrn_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vyrn_launcher})
endif()

# Warnings, sanitizers and the Windows link model shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(WIN32)
  # UTF-16 entry points and a recent enough Windows API surface.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # Every program ships alone: no compiler runtime DLLs next to it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The shipped program carries no debug information (the static libraries
  # bring theirs): a smaller download, and nothing Wine would read into memory.
  add_link_options($<$<CONFIG:Release>:-s>)
endif()

if(VYRN_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "Sanitizers are for the native build only")
  endif()
  add_compile_options(-fsanitize=${VYRN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VYRN_SANITIZE})
endif()

if(VYRN_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang (libFuzzer)")
  endif()
  # Coverage feedback from every library the targets reach; only the targets
  # themselves link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Sources are UTF-8; the launcher's narrow texts are code page 936 bytes, as
# on the Simplified Chinese systems it runs on. Wide literals stay UTF-16.
# Clang only knows UTF-8 for narrow literals: in its (fuzz) build the built-in
# Chinese texts stay UTF-8, which no parser there looks at.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8>)
else()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8> $<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP936>)
endif()
