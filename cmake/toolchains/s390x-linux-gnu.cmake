# Cross build for big-endian s390x Linux (g++-s390x-linux-gnu), run under qemu-s390x.
set(CROSS_PROCESSOR s390x)
set(CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
