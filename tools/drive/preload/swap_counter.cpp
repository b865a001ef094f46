// Preloaded into a demo by the driver, counts its buffer swaps so that the driver knows
// how many frames have been drawn. The count lives in the 8-byte file named by
// SWAP_COUNT, mapped into memory, where the driver reads it at any time.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::atomic<uint64_t> *mapCount() {
  const char *path = getenv("SWAP_COUNT");
  if (path == nullptr) return nullptr;
  int file = open(path, O_RDWR | O_CREAT, 0644);
  if (file < 0) return nullptr;
  void *shared = MAP_FAILED;
  if (ftruncate(file, sizeof(uint64_t)) == 0)
    shared = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  close(file);
  return shared == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t> *>(shared);
}

} // namespace

extern "C" void SDL_GL_SwapBuffers() {
  using Swap = void (*)();
  static const auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers"));
  static std::atomic<uint64_t> *const count = mapCount();
  swap();
  if (count != nullptr) count->fetch_add(1, std::memory_order_relaxed);
}
