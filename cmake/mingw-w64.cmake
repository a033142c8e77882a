# Cross-compiling the Windows product with mingw-w64 (posix thread model, so
# that std::thread and std::mutex work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOLVA_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOLVA_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# The Windows dependencies built by scripts/build-win-deps; remembered so that a
# later re-run of CMake without the scripts' environment still finds them.
if(DEFINED ENV{TOLVA_WIN_DEPS})
  set(TOLVA_WIN_DEPS "$ENV{TOLVA_WIN_DEPS}" CACHE PATH "Windows dependencies" FORCE)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVA_MINGW_TRIPLE} ${TOLVA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
