# SPDX-License-Identifier: MIT
# LLVM_SYMBOLIZER: llvm-symbolizer, which the sanitizers run to name the frames of what
# they report, and which LeakSanitizer's suppressions (by function, source file or
# library) are matched against. Debian's llvm-14 puts it into /usr/lib/llvm-14/bin;
# its llvm adds /usr/bin/llvm-symbolizer. The tests hand it on as ASAN_SYMBOLIZER_PATH.
find_program(LLVM_SYMBOLIZER NAMES llvm-symbolizer llvm-symbolizer-14
             PATHS /usr/lib/llvm-14/bin)
if(NOT LLVM_SYMBOLIZER)
  message(FATAL_ERROR "llvm-symbolizer not found: the leak suppressions cannot match")
endif()
