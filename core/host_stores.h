// Stores by host threads (devices, sqrun's console) into guest memory that
// may hold code a core has translated: each is told to the translator first,
// as a core's own store is, so no core runs code baked from the old bytes.
// Where nothing is translated (the 32-bit deliverables) they are plain
// stores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/guest_memory.h"

void host_store_word(guest_addr at, std::int64_t value);
void host_store_byte(guest_addr at, std::uint8_t value);
void host_store_bytes(guest_addr at, const std::uint8_t* bytes, std::size_t count);
