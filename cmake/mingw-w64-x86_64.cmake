# Cross-compiling the Windows build with mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The libraries that scripts/setup-deps cross-builds live in its cache folder.
if(DEFINED ENV{ZN_DEPS_CACHE})
  set(ZN_MINGW_PREFIX $ENV{ZN_DEPS_CACHE}/mingw)
else()
  get_filename_component(ZN_MINGW_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw ABSOLUTE)
endif()
set(CMAKE_FIND_ROOT_PATH ${ZN_MINGW_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only system DLLs at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
