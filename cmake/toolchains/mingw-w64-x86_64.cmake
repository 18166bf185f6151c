# Cross-building the Windows programs (64-bit) on Debian with mingw-w64:
#   cmake --preset windows && cmake --build --preset windows
# The posix thread model of the compiler (Debian's g++-mingw-w64-x86-64-posix): the win32 model has no
# std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GLIMMORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GLIMMORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GLIMMORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GLIMMORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${GLIMMORA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${GLIMMORA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers of the target only; programs (the build's own tools) of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${GLIMMORA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
