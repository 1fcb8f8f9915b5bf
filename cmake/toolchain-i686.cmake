set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Floating point in SSE2 registers, as on x86_64. GCC's i686 default is the x87 unit, which keeps intermediates
# in 80 bits and turns a sin/cos pair into one fsincos: results then differ from the x86_64 build's in the last
# bits, and a rotation by a quarter turn leaves a corner pixel at 254 instead of 255. SSE2 does every double
# operation in IEEE double precision, so both builds compute the same numbers. (For MinGW targets GCC realigns
# the stack in functions that need it when SSE is on, so callbacks from code that keeps 4-byte alignment are safe.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The tests run inside the emulated 32-bit system (tools/i686-run.sh), through the same runner as on x86_64.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
