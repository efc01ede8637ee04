# Toolchain of the Windows cross build on Debian: MinGW-w64 g++ (posix threads, package
# g++-mingw-w64-x86-64-posix). Used with -DKESTO_PLAIN_ONLY=ON by `make mingw-check`: Debian has no
# Windows build of Qt, so only the libraries without Qt are built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Headers and libraries come from the MinGW-w64 tree only, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only and has no MinGW package: src/exports takes the host's headers.
set(KESTO_JSON_FROM_HOST ON)
