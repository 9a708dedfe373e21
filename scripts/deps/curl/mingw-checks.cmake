# What curl's configure checks find on our mingw-w64 targets (Debian 12's
# mingw-w64 gcc 12, posix threads), preset so that the ~140 checks, each a
# cross try-compile and link, are not run again on every machine. Passed as
# curl's initial cache (cmake -C); TRIPLET names the target. A check this file
# does not name still runs, so a newer curl only gets slower, never wrong.
# After a toolchain change, compare the lib/curl_config.h of a build with and
# without this file.
set(_t "$ENV{TRIPLET}")
if(_t STREQUAL "i686-w64-mingw32")
  set(_ptr 4)
  # 32-bit mingw-w64 keeps the 32-bit time_t of msvcrt.
  set(_time 4)
elseif(_t STREQUAL "x86_64-w64-mingw32")
  set(_ptr 8)
  set(_time 8)
else()
  message(FATAL_ERROR "curl's preset checks are for the two mingw-w64 targets, not '${_t}'")
endif()

# Headers, functions and behaviours the Windows targets have.
foreach(v HAVE_ATOMIC HAVE_BASENAME HAVE_BOOL_T HAVE_CLOCK_GETTIME_MONOTONIC
    HAVE_FILE_OFFSET_BITS HAVE_FREEADDRINFO HAVE_FTRUNCATE HAVE_GETADDRINFO
    HAVE_GETPEERNAME HAVE_GETSOCKNAME HAVE_INET_NTOP HAVE_INET_PTON HAVE_IOCTLSOCKET
    HAVE_IOCTLSOCKET_FIONBIO HAVE_LIBGEN_H HAVE_LIBWINMM HAVE_LIBWS2_32 HAVE_LOCALE_H
    HAVE_RECV HAVE_SEND HAVE_SETLOCALE HAVE_SETMODE HAVE_SNPRINTF HAVE_STDATOMIC_H
    HAVE_STDBOOL_H HAVE_STDDEF_H HAVE_STRCASECMP HAVE_STRTOK_R HAVE_STRTOLL
    HAVE_STRUCT_TIMEVAL HAVE_UNISTD_H HAVE_VARIADIC_MACROS_C99 HAVE_VARIADIC_MACROS_GCC
    HAVE_WINCRYPT_H HAVE_WINDOWS_H HAVE_WINSOCK2_H HAVE_WS2TCPIP_H HAVE__STRTOI64
    USE_WINCRYPT CMAKE_HAVE_LIBC_PTHREAD)
  set(${v} 1 CACHE INTERNAL "")
endforeach()

# ...and those they lack (POSIX and other systems' interfaces).
foreach(v HAVE_ALARM HAVE_ARPA_TFTP_H HAVE_BUILTIN_AVAILABLE HAVE_FCHMOD
    HAVE_FCNTL_O_NONBLOCK HAVE_FSETXATTR HAVE_GETPPID HAVE_GETPWUID_R HAVE_GETRLIMIT
    HAVE_GLIBC_STRERROR_R HAVE_IDN2_H HAVE_IFADDRS_H HAVE_IF_NAMETOINDEX
    HAVE_IOCTLSOCKET_CAMEL HAVE_IOCTLSOCKET_CAMEL_FIONBIO HAVE_IOCTL_FIONBIO
    HAVE_IOCTL_SIOCGIFADDR HAVE_LINUX_TCP_H HAVE_MACH_ABSOLUTE_TIME HAVE_MINGW_ORIGINAL
    HAVE_MSG_NOSIGNAL HAVE_NETINET_TCP_H HAVE_PIPE HAVE_POLL_H HAVE_POSIX_STRERROR_R
    HAVE_SENDMSG HAVE_SETRLIMIT HAVE_SETSOCKOPT_SO_NONBLOCK HAVE_SIGINTERRUPT
    HAVE_SOCKETPAIR HAVE_SSL_H HAVE_STRERROR_R HAVE_STROPTS_H HAVE_SYS_FILIO_H
    HAVE_SYS_IOCTL_H HAVE_SYS_RESOURCE_H HAVE_SYS_UN_H HAVE_SYS_UTSNAME_H
    HAVE_SYS_XATTR_H HAVE_UTIMES)
  set(${v} "" CACHE INTERNAL "")
endforeach()

# Type sizes: check_type_size keeps HAVE_<VAR> and <VAR>.
foreach(pair INT:4 LONG:4 LONG_LONG:8 __INT64:8 OFF_T:8 CURL_OFF_T:8
    STRUCT_SOCKADDR_STORAGE:128 SIZE_T:${_ptr} SSIZE_T:${_ptr} TIME_T:${_time})
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 size)
  set(HAVE_SIZEOF_${name} TRUE CACHE INTERNAL "")
  set(SIZEOF_${name} ${size} CACHE INTERNAL "")
endforeach()
# Types Windows does not have.
foreach(name ADDRESS_FAMILY SA_FAMILY_T)
  set(HAVE_SIZEOF_${name} FALSE CACHE INTERNAL "")
  set(SIZEOF_${name} "" CACHE INTERNAL "")
endforeach()
