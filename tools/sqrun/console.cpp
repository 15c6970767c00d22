#include "tools/sqrun/console.h"

#include <string>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "core/translator/code_watch.h"

namespace {

// Rounds in one drain: enough for a burst's worth of requests from every core.
constexpr int max_rounds = 64;
constexpr int record_bytes = 24;

// The record a request names, when the request is well formed: the tag, a
// record inside guest memory still waiting (ack 1) and a known kind.
bool valid_request(std::int64_t request, guest_addr& record) {
    if ((request & ~std::int64_t{guest_address_mask}) != console_request_tag) return false;
    record = static_cast<guest_addr>(request) & guest_address_mask;
    if (record > guest_memory_size - record_bytes) return false;
    std::int64_t kind = read_guest_word(record + 8);
    return read_guest_word(record) == 1 &&
           (kind == console_kind_byte || kind == console_kind_string || kind == console_kind_exit);
}

// Carries out the request: its bytes go to `bytes`; the first exit status
// taken stays.
void serve_request(guest_addr record, std::string& bytes) {
    std::int64_t operand = read_guest_word(record + 16);
    std::int64_t kind = read_guest_word(record + 8);
    if (kind == console_kind_byte) {
        bytes += static_cast<char>(operand & 0xFF);
        return;
    }
    if (kind == console_kind_exit) {
        if (load_shared_word(console_status_word) == console_no_status)
            store_shared_word(console_status_word, operand & 0xFF);
        return;
    }
    for (guest_addr at = static_cast<guest_addr>(operand) & guest_address_mask; at < guest_memory_size; ++at) {
        std::uint8_t byte = read_guest_byte(at);
        if (byte == 0) break;
        bytes += static_cast<char>(byte);
    }
}

// One round: takes the request in the request word, if any, and counts the
// round. The ack is written before the request word is cleared and before
// the round is counted, so a core that sees either sees its ack.
bool drain_round(std::string& bytes) {
    std::int64_t request = load_shared_word(console_request_word);
    bool taken = false;
    if (request != 0) {
        guest_addr record;
        if (valid_request(request, record)) {
            serve_request(record, bytes);
            // The ack shares pages with code that cores may have translated:
            // it is written as a core's store is, after the translator's
            // check of the word (see core/translator/translator.h).
            if (const std::uint16_t* marks = __atomic_load_n(&baked_marks, __ATOMIC_ACQUIRE))
                BakedWordCheck{marks}.before_store(record);
            write_guest_word(record, 0);
            taken = true;
        }
        // A newer request written meanwhile stays for the next round.
        exchange_shared_word(console_request_word, request, 0);
    }
    store_shared_word(console_round_word, load_shared_word(console_round_word) + 1);
    return taken;
}

}  // namespace

void open_console() {
    store_shared_word(console_request_word, 0);
    store_shared_word(console_round_word, 0);
    store_shared_word(console_status_word, console_no_status);
    store_shared_word(console_present_word, console_present_value);
}

bool drain_console(std::FILE* out) {
    std::string bytes;
    bool any = false;
    for (int round = 0; round < max_rounds && drain_round(bytes); ++round) any = true;
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fflush(out);
    }
    return any;
}

int console_exit_status() {
    std::int64_t status = load_shared_word(console_status_word);
    return status == console_no_status ? 0 : static_cast<int>(status & 0xFF);
}
