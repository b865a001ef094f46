// SPDX-License-Identifier: MIT
// Preloaded into a demo by the driver, counts its buffer swaps so that the driver knows
// how many frames have been drawn, and holds the demo still on the frame the driver
// asks for. The file named by SWAP_COUNT, mapped into memory, holds two 8-byte numbers
// that the driver reads and writes at any time: the count of swaps, and the count after
// which the demo waits in its swap until the number grows (0: never).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Shared {
  std::atomic<uint64_t> count; // swaps so far
  std::atomic<uint64_t> hold;  // the swap after which to wait, 0 for none
};

Shared *mapShared() {
  const char *path = getenv("SWAP_COUNT");
  if (path == nullptr) return nullptr;
  int file = open(path, O_RDWR | O_CREAT, 0644);
  if (file < 0) return nullptr;
  void *shared = MAP_FAILED;
  if (ftruncate(file, sizeof(Shared)) == 0)
    shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  close(file);
  return shared == MAP_FAILED ? nullptr : static_cast<Shared *>(shared);
}

} // namespace

extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  static const auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static Shared *const shared = mapShared();
  swap();
  if (shared == nullptr) return;
  uint64_t count = shared->count.fetch_add(1) + 1;
  for (uint64_t hold; (hold = shared->hold.load()) != 0 && count >= hold;)
    usleep(200); // held still on this frame until the driver moves the hold on
}
