# Cross build for i686 Linux with Debian's cross compiler (g++-i686-linux-gnu); target
# programs run under qemu-user (qemu-i386 from qemu-user), with the target's libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The test framework is one header, found on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# qemu-i386 7.2 cannot fork a dynamically linked program of this target (the child
# hangs or crashes), so the test programs that fork are linked statically.
set(TESTS_THAT_FORK_STATIC ON)
