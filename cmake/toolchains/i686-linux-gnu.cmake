# Cross build for 32-bit x86 Linux (g++-i686-linux-gnu), run under qemu-i386.
set(CROSS_PROCESSOR i686)
set(CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
# qemu-i386 7.2 cannot fork a dynamically linked program of this target (the child
# hangs or crashes), so the test programs that fork are linked statically.
set(TESTS_THAT_FORK_STATIC ON)
