#include "core/guest_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

std::uint8_t* guest_memory = nullptr;

bool allocate_guest_memory() {
    // An anonymous mapping is zero-filled by the kernel, so the clearing step
    // costs nothing and the pages are only committed as the guest uses them.
    void* block = mmap(nullptr, std::size_t{guest_memory_size} + guest_memory_slack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    guest_memory = static_cast<std::uint8_t*>(block);
    std::memset(guest_memory + fill_area_address, fill_area_byte, fill_area_size);
    return true;
}

bool load_boot_image(const char* path) {
    // Only a regular file is a boot image: a directory would load as nothing
    // and a FIFO would hold start-up until some writer came (O_NONBLOCK keeps
    // the open itself from waiting for one).
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat status;
    std::FILE* file = nullptr;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) file = fdopen(descriptor, "rb");
    if (!file) {
        close(descriptor);
        return false;
    }
    std::size_t loaded = 0;
    while (loaded < boot_image_limit) {
        std::size_t got = std::fread(guest_memory + boot_image_address + loaded, 1, boot_image_limit - loaded, file);
        if (got == 0) break;
        loaded += got;
    }
    std::fclose(file);
    return true;
}
