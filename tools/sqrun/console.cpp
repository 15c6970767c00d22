#include "tools/sqrun/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "core/host_stores.h"
#include "tools/sqrun/guest_files.h"

namespace {

// Rounds in one drain: enough for a burst's worth of requests from every core.
constexpr int max_rounds = 64;
constexpr int record_bytes = 24;

// The guest's standard input: bytes read ahead from the descriptor and
// handed out to read requests. Without a descriptor, or past its end, a
// read gets a count of 0.
struct ConsoleInput {
    int fd = -1;
    bool ended = true;
    std::string bytes;
    std::size_t next = 0;
};
ConsoleInput input;

std::vector<std::string> program_arguments{""};

// The streams whose writes have failed (each told once); any makes the
// run's status 1 where the guest's own is 0.
std::vector<std::FILE*> failed_outputs;

// Whether input bytes (or its end) are at hand, reading ahead when the
// descriptor has some ready: false while a read must wait. Never blocks.
bool input_ready() {
    if (input.next < input.bytes.size() || input.ended) return true;
    pollfd ready{input.fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(input.fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        input.ended = true;  // a read error ends the input as its end does
        return true;
    }
    input.bytes.assign(chunk, static_cast<std::size_t>(n));
    input.next = 0;
    return true;
}

// The record a request names, when the request is well formed: the tag, a
// record inside guest memory still waiting (ack 1) and a known kind.
bool valid_request(std::int64_t request, guest_addr& record) {
    if ((request & ~std::int64_t{guest_address_mask}) != console_request_tag) return false;
    record = static_cast<guest_addr>(request) & guest_address_mask;
    if (record > guest_memory_size - record_bytes) return false;
    std::int64_t kind = read_guest_word(record + 8);
    return read_guest_word(record) == 1 &&
           (kind == console_kind_byte || kind == console_kind_string || kind == console_kind_exit ||
            kind == console_kind_read || kind == console_kind_arguments || kind == console_kind_poll_read ||
            is_file_request(kind));
}

// Writes a word of the record as a core's store is: the record shares pages
// with code that cores may have translated.
void write_record_word(guest_addr at, std::int64_t value) { host_store_word(at, value); }

// Whether count bytes from address lie in guest memory.
bool inside_guest_memory(std::int64_t address, std::int64_t count) {
    return address >= 0 && count >= 0 && address <= guest_memory_size && count <= guest_memory_size - address;
}

// Lays the arguments out in the area the block offers (see
// console_kind_arguments) and fills in the block's argc and argv. Arguments
// that do not fit end the run with status 1 and a message.
void serve_arguments(std::int64_t block) {
    auto word = [](std::int64_t at) { return read_guest_word(static_cast<guest_addr>(at)); };
    if (!inside_guest_memory(block, 32)) return;
    std::int64_t area = word(block + 16), size = word(block + 24);
    std::size_t needed = 8 * (program_arguments.size() + 1);
    for (const std::string& arg : program_arguments) needed += arg.size() + 1;
    if (!inside_guest_memory(area, size) || needed > static_cast<std::uint64_t>(size)) {
        std::fprintf(stderr, "sqrun: the program's arguments take %zu bytes, more than the %lld its start-up has room for\n",
                     needed, static_cast<long long>(size));
        if (load_shared_word(console_status_word) == console_no_status) store_shared_word(console_status_word, 1);
        store_shared_word(core_state_word(0), core_state_power_off);
        return;
    }
    auto pointer = static_cast<guest_addr>(area);
    guest_addr text = pointer + 8 * static_cast<guest_addr>(program_arguments.size() + 1);
    for (const std::string& arg : program_arguments) {
        write_record_word(pointer, text);
        pointer += 8;
        // The text with its zero byte.
        host_store_bytes(text, reinterpret_cast<const std::uint8_t*>(arg.c_str()), arg.size() + 1);
        text += static_cast<guest_addr>(arg.size() + 1);
    }
    write_record_word(pointer, 0);
    write_record_word(static_cast<guest_addr>(block), static_cast<std::int64_t>(program_arguments.size()));
    write_record_word(static_cast<guest_addr>(block) + 8, area);
}

// A read that does not wait (console_kind_poll_read's block at address
// block): the count put into the guest's buffer, 0 at the end of the input,
// -EAGAIN while none waits, -EFAULT for a block or buffer outside memory.
std::int64_t poll_input(std::int64_t block) {
    if (!inside_guest_memory(block, 16)) return -EFAULT;
    std::int64_t buffer = read_guest_word(static_cast<guest_addr>(block));
    std::int64_t size = read_guest_word(static_cast<guest_addr>(block) + 8);
    if (size < 0 || !inside_guest_memory(buffer, size)) return -EFAULT;
    if (!input_ready()) return -EAGAIN;
    std::size_t count = std::min({input.bytes.size() - input.next, static_cast<std::size_t>(console_read_size),
                                  static_cast<std::size_t>(size)});
    host_store_bytes(static_cast<guest_addr>(buffer), reinterpret_cast<const std::uint8_t*>(input.bytes.data() + input.next),
                     count);
    input.next += count;
    return static_cast<std::int64_t>(count);
}

// Carries out the request: its bytes go to `bytes`; the first exit status
// taken stays; a read fills the guest's buffer and puts the count in the
// operand word, as file and clock requests put their status. False for a
// read that must wait for input.
bool serve_request(guest_addr record, std::string& bytes) {
    std::int64_t operand = read_guest_word(record + 16);
    std::int64_t kind = read_guest_word(record + 8);
    if (kind == console_kind_byte) {
        bytes += static_cast<char>(operand & 0xFF);
        return true;
    }
    if (kind == console_kind_exit) {
        if (load_shared_word(console_status_word) == console_no_status)
            store_shared_word(console_status_word, operand & 0xFF);
        return true;
    }
    if (kind == console_kind_arguments) {
        serve_arguments(operand);
        return true;
    }
    if (is_file_request(kind)) {
        write_record_word(record + 16, serve_file_request(kind, operand));
        return true;
    }
    if (kind == console_kind_poll_read) {
        write_record_word(record + 16, poll_input(operand));
        return true;
    }
    if (kind == console_kind_read) {
        if (!input_ready()) return false;
        auto buffer = static_cast<guest_addr>(operand) & guest_address_mask;
        std::size_t count = std::min(input.bytes.size() - input.next, static_cast<std::size_t>(console_read_size));
        if (buffer > guest_memory_size - console_read_size) count = 0;  // no buffer: as the end
        host_store_bytes(buffer, reinterpret_cast<const std::uint8_t*>(input.bytes.data() + input.next), count);
        input.next += count;
        write_record_word(record + 16, static_cast<std::int64_t>(count));
        return true;
    }
    for (guest_addr at = static_cast<guest_addr>(operand) & guest_address_mask; at < guest_memory_size; ++at) {
        std::uint8_t byte = read_guest_byte(at);
        if (byte == 0) break;
        bytes += static_cast<char>(byte);
    }
    return true;
}

// One round: takes the request in the request word, if any, and counts the
// round. The ack is written before the request word is cleared and before
// the round is counted, so a core that sees either sees its ack. A read
// waiting for input stays in the request word, unacknowledged: its core
// waits on, and so do cores that want to ask meanwhile.
bool drain_round(std::string& bytes) {
    std::int64_t request = load_shared_word(console_request_word);
    bool taken = false;
    if (request != 0) {
        guest_addr record;
        bool valid = valid_request(request, record);
        if (valid && !serve_request(record, bytes)) {
            store_shared_word(console_round_word, load_shared_word(console_round_word) + 1);
            return false;
        }
        if (valid) {
            write_record_word(record, 0);
            taken = true;
        }
        // A newer request written meanwhile stays for the next round.
        exchange_shared_word(console_request_word, request, 0);
    }
    store_shared_word(console_round_word, load_shared_word(console_round_word) + 1);
    return taken;
}

}  // namespace

void set_program_arguments(std::vector<std::string> args) {
    program_arguments = std::move(args);
    if (program_arguments.empty()) program_arguments.emplace_back();
}

void open_console(int input_fd) {
    input = ConsoleInput{};
    input.fd = input_fd;
    input.ended = input_fd < 0;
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
        check_written(out, out == stdout ? "standard output" : "the console output");
    }
    return any;
}

bool check_written(std::FILE* out, const std::string& name) {
    if (std::fflush(out) == 0 && !std::ferror(out)) return true;
    int error = errno;
    if (std::find(failed_outputs.begin(), failed_outputs.end(), out) != failed_outputs.end()) return false;
    failed_outputs.push_back(out);
    std::fprintf(stderr, "sqrun: cannot write %s: %s\n", name.c_str(), std::strerror(error));
    return false;
}

int console_exit_status() {
    std::int64_t status = load_shared_word(console_status_word);
    int guest = status == console_no_status ? 0 : static_cast<int>(status & 0xFF);
    return guest == 0 && !failed_outputs.empty() ? 1 : guest;
}
