/*
 * Sends every host-thread store into guest memory through one hook. On x86-64 builds the hook
 * first reports the address and byte count to the translator; other builds store directly.
 */
#include "core/host_stores.h"

#if defined(__x86_64__)
#include "core/translator/translator.h"
#endif

namespace {

void before_store(guest_addr at, std::size_t count) {
#if defined(__x86_64__)
    note_host_store(at, count);
#else
    (void)at;
    (void)count;
#endif
}

}  // namespace

void host_store_word(guest_addr at, std::int64_t value) {
    before_store(at, 8);
    write_guest_word(at, value);
}

void host_store_byte(guest_addr at, std::uint8_t value) {
    before_store(at, 1);
    write_guest_byte(at, value);
}

void host_store_bytes(guest_addr at, const std::uint8_t* bytes, std::size_t count) {
    // An empty store reports nothing.
    if (count == 0) return;
    before_store(at, count);
    store_guest_bytes(guest_memory + at, bytes, count);
}
