// SPDX-License-Identifier: MIT
// alloc_count: preloaded before frame_hook, it counts the heap allocations made in the
// frames after the first BENCH_WARMUP up to frame BENCH_FRAMES, and tells from the call
// stack who asked for each: the program's own code (calling the allocator itself or
// through the C++ library), or the library that the program's code had called (SDL, GL,
// ...). At exit it writes to the file BENCH_ALLOC_REPORT:
//   frames N           frames counted
//   own K              allocations asked for by the program's own code
//   site OFFSET K      the same by place, OFFSET into the program's file, for addr2line
//   library NAME K     allocations made inside a library the program called
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {

struct Tally {
  const void *key; // a library's name as the loader keeps it, or a site in the program
  char name[64];   // the library's name, kept here as the library may be unloaded
  std::atomic<long> count;
};
const int slots = 64;
Tally libraries[slots], sites[slots];
std::atomic<long> own{0}, framesCounted{0};
std::atomic<bool> counting{false};
long swaps = 0;
struct Code {
  uintptr_t start, end;
};
Code program, hooks[2]; // the program's own code; this library's and frame_hook's
__attribute__((tls_model("initial-exec"))) thread_local bool inside = false;

void add(Tally *table, const void *key, const char *name = "") {
  for (int i = 0; i < slots; ++i) {
    const void *found = nullptr; // an empty slot is claimed, a taken one compared
    if (__atomic_compare_exchange_n(&table[i].key, &found, key, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST)) {
      const char *base = strrchr(name, '/');
      strncpy(table[i].name, base ? base + 1 : name, sizeof table[i].name - 1);
    } else if (found != key) {
      continue;
    }
    ++table[i].count;
    return;
  }
}

bool within(const void *address, const Code &code) {
  return uintptr_t(address) >= code.start && uintptr_t(address) < code.end;
}

bool inHook(const void *address) {
  return within(address, hooks[0]) || within(address, hooks[1]);
}

// Walks the stack out from the allocator to the innermost frame of the program's code
// and looks at the call it made there, seen through the hooks.
void attribute() {
  void *stack[96];
  int depth = backtrace(stack, 96), first = 0;
  while (first < depth && inHook(stack[first]))
    ++first; // the allocator's wrapper
  for (int i = first; i < depth; ++i) {
    if (!within(stack[i], program)) continue;
    int callee = i - 1;
    while (callee >= first && inHook(stack[callee]))
      --callee;
    Dl_info library;
    if (callee < first)
      library.dli_fname = "libc.so"; // the allocator itself
    else if (!dladdr(stack[callee], &library))
      library.dli_fname = "?";
    if (callee < first || strstr(library.dli_fname, "libstdc++")) {
      ++own;
      add(sites, reinterpret_cast<void *>(uintptr_t(stack[i]) - program.start));
    } else {
      add(libraries, library.dli_fname, library.dli_fname);
    }
    return;
  }
  add(libraries, "", "(no frame of the program on the stack)");
}

void count() {
  if (!counting || inside) return;
  inside = true;
  attribute();
  inside = false;
}

// The extent of the program's executable segments and of the hooks'.
int findCode(dl_phdr_info *object, size_t, void *) {
  const uintptr_t self = reinterpret_cast<uintptr_t>(&findCode);
  for (int i = 0; i < object->dlpi_phnum; ++i) {
    const ElfW(Phdr) &segment = object->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
    Code code = {object->dlpi_addr + segment.p_vaddr,
                 object->dlpi_addr + segment.p_vaddr + segment.p_memsz};
    if (object->dlpi_name[0] == '\0' && program.end == 0)
      program = {object->dlpi_addr, code.end}; // sites are offsets from its start
    else if (self >= code.start && self < code.end)
      hooks[0] = code;
    else if (strstr(object->dlpi_name, "libframe_hook.so"))
      hooks[1] = code;
  }
  return 0;
}

__attribute__((constructor)) void start() {
  dl_iterate_phdr(findCode, nullptr);
  void *stack[4];
  backtrace(stack, 4); // loads the unwinder now rather than inside an allocation
}

__attribute__((destructor)) void finish() {
  counting = false;
  if (swaps == 0) return; // not a program that draws, such as a wrapper around one
  FILE *file = fopen(getenv("BENCH_ALLOC_REPORT"), "w");
  if (file == nullptr) return;
  fprintf(file, "frames %ld\nown %ld\n", framesCounted.load(), own.load());
  for (const Tally &site : sites)
    if (site.key)
      fprintf(file, "site %#lx %ld\n", uintptr_t(site.key), site.count.load());
  for (const Tally &library : libraries)
    if (library.key)
      fprintf(file, "library %s %ld\n", library.name, library.count.load());
  fclose(file);
}

} // namespace

extern "C" {

void *malloc(size_t size) {
  count();
  return __libc_malloc(size);
}
void *calloc(size_t n, size_t size) {
  count();
  return __libc_calloc(n, size);
}
void *realloc(void *block, size_t size) {
  count();
  return __libc_realloc(block, size);
}
void *memalign(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) {
  count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void **block, size_t alignment, size_t size) {
  count();
  *block = __libc_memalign(alignment, size);
  return *block ? 0 : ENOMEM;
}

// A frame ends with its swap; from the warm-up on, the frames before the last are
// counted.
void SDL_GL_SwapBuffers() {
  static auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static const long warmUp = getenv("BENCH_WARMUP") ? atol(getenv("BENCH_WARMUP")) : 10;
  static const long last = getenv("BENCH_FRAMES") ? atol(getenv("BENCH_FRAMES")) : 0;
  real();
  ++swaps;
  if (counting) ++framesCounted;
  counting = swaps >= warmUp && swaps < last;
}
}
