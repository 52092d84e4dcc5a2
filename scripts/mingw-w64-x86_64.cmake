# mingw-w64-x86_64.cmake - CMake toolchain for the Windows x64 build: mingw-w64's
# posix-thread compilers (std::thread, std::mutex), static run-time, and the
# libraries that scripts/build-windows builds into build/win-deps/prefix
# (static SDL2 with its sdl2.pc, Dear ImGui). BRAKMAR_WIN_DEPS in the
# environment names another prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MINGW_TRIPLE}-windres)

if(DEFINED ENV{BRAKMAR_WIN_DEPS})
  set(BRAKMAR_WIN_DEPS "$ENV{BRAKMAR_WIN_DEPS}")
else()
  get_filename_component(BRAKMAR_WIN_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/win-deps/prefix" ABSOLUTE)
endif()

# Libraries and headers only from the mingw sysroot and the deps prefix;
# programs (pkg-config, windres) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${BRAKMAR_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${BRAKMAR_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: libgcc, libstdc++ and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
