// The disk and transfer register protocols driven by a hostile guest over
// real files that change under the device: each input is a script of guest
// writes to the register blocks, device looks, and changes to the files
// (cut, grown, removed). Besides the sanitizers' checks, every completed
// disk command must follow the protocol: a read answers with the file's byte
// or -1, a write answers with its byte only once that byte is in the file.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/guest_memory.h"
#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/disk_device.h"
#include "storage/download_channel.h"
#include "storage/upload_channel.h"
#include "tests/support/guest_buffer.h"

namespace {

// The largest size a file is created or cut to, which keeps each input's files small.
constexpr std::int64_t file_bytes_max = 4096;

// Set once in LLVMFuzzerInitialize and reused by every input; all three paths lie in this
// directory.
std::string directory;
std::string disk_path, upload_path, download_path;

// Aborting makes the fuzzer keep the input as a crash.
void fail(const char* what) {
    std::fprintf(stderr, "protocol broken: %s\n", what);
    std::abort();
}

// Creates the file or empties it, then writes exactly these bytes. The harness cannot go on if
// this fails, so any failure aborts.
void make_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) std::abort();
    if (!bytes.empty() && write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(file);
}

// The byte at `position` as a fresh reader sees it, -1 past the end.
int file_byte(const std::string& path, std::int64_t position) {
    // Opens the file anew instead of through the device's handle, so the check sees what is on
    // disk. A missing file or a short read gives -1.
    int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return -1;
    std::uint8_t byte;
    ssize_t got = pread(file, &byte, 1, position);
    close(file);
    return got == 1 ? byte : -1;
}

// A file change the device does not expect.
void change_file(FuzzedDataProvider& in, const std::string& path) {
    // One of three changes: cut to 0 to 4096 bytes, append up to 64 bytes, or remove.
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            // Truncating a removed file fails; that is ignored, since the device must cope either
            // way.
            if (truncate(path.c_str(), in.ConsumeIntegralInRange<std::int64_t>(0, file_bytes_max)) != 0) {
                // The file may already be gone.
            }
            break;
        case 1: {
            int file = open(path.c_str(), O_WRONLY | O_APPEND);
            // The file was removed earlier, so there is nothing to append to.
            if (file < 0) break;
            std::vector<std::uint8_t> more = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 64));
            if (!more.empty() && write(file, more.data(), more.size()) < 0) std::abort();
            close(file);
            break;
        }
        default:
            unlink(path.c_str());
    }
}

// Half the time any 64-bit position. Otherwise one from -2 to size+2, so positions around 0 and
// the end of the disk come up often.
std::int64_t guest_position(FuzzedDataProvider& in, const DiskState& disk) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::int64_t>();
    return in.ConsumeIntegralInRange<std::int64_t>(-2, disk.size + 2);
}

void disk_command(FuzzedDataProvider& in, DiskState& disk) {
    const std::int64_t position = guest_position(in, disk);
    // Data is any word or just a byte. The command is any word or one from 0 to 5, so small
    // command codes come up often.
    const std::int64_t data = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>() : in.ConsumeIntegral<std::uint8_t>();
    const std::int64_t command = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>() : in.ConsumeIntegralInRange(0, 5);
    // Position and data are written before the command word, so the operands are already in place
    // when the command becomes visible.
    write_guest_word(disk_position_word(0), position);
    write_guest_word(disk_data_word(0), data);
    store_shared_word(disk_command_word(0), command);
    serve_disk_command(disk);

    // The command word now holds the completion code and the data word the answer.
    const std::int64_t done = load_shared_word(disk_command_word(0));
    const std::int64_t result = load_shared_word(disk_data_word(0));
    if (command == disk_command_read) {
        if (done != disk_command_read_done) fail("read not completed");
        // A read answers either -1 or a value from 0 to 255.
        if (result != -1 && (result < 0 || result > 255)) fail("read result not a byte or -1");
        // Compared only while the path still exists. Once the file is removed, the device may
        // still hold it open and the path cannot be checked.
        if (result != -1 && result != file_byte(disk_path, position) && access(disk_path.c_str(), F_OK) == 0)
            fail("read result differs from the file");
    } else if (command == disk_command_write) {
        if (done != disk_command_write_done) fail("write not completed");
        // A write answers with the low byte of its data; for example, data 0x1FF must answer 255.
        if (result != -1 && result != (data & 0xFF)) fail("write result not the byte written");
        // The written byte must already be visible to a fresh reader, not just held by the device.
        if (result != -1 && access(disk_path.c_str(), F_OK) == 0 && file_byte(disk_path, position) != result)
            fail("written byte not in the file");
    } else if (done != command || result != data) {
        fail("device changed a block it was not asked to serve");
    }
}

// A packet of guest bytes, its checksum made right or left as it is.
void send_download_packet(FuzzedDataProvider& in) {
    // ConsumeBytes returns fewer bytes when the input runs out; resize pads the packet with zeros
    // to its full size.
    std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(packet_size);
    bytes.resize(packet_size);
    if (in.ConsumeBool()) {  // header field 3 asks for a write
        const guest_addr field = packet_header_field(0, 3);
        bytes[field] = bytes[field + 1] = 0;
        bytes[field + 2] = 3;
    }
    std::memcpy(guest_memory + download_packet_address, bytes.data(), packet_size);
    // The checksum byte gets the sum of the checked bytes from header field 1, kept to 8 bits; a
    // sum of 300, for example, stores 44.
    if (in.ConsumeBool()) {
        unsigned sum = 0;
        for (guest_addr i = 0; i < packet_checked_bytes; ++i)
            sum += guest_memory[packet_header_field(download_packet_address, 1) + i];
        guest_memory[packet_checksum_byte(download_packet_address)] = static_cast<std::uint8_t>(sum);
    }
}

}  // namespace

// Runs once per process: a private temporary directory holds the three files for every input and
// is removed at exit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzz-storage-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    directory = pattern;
    disk_path = directory + "/disk0.bin";
    upload_path = directory + "/upload.bin";
    download_path = directory + "/download.bin";
    std::atexit([] {
        unlink(disk_path.c_str());
        unlink(upload_path.c_str());
        unlink(download_path.c_str());
        rmdir(directory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Guest memory stays across inputs. Only the disk block and both packets are cleared, so one
    // input's register state cannot carry into the next.
    static GuestBuffer memory;
    guest_memory = memory.bytes;
    std::memset(memory.bytes + disk_block_address[0], 0, 24);
    std::memset(memory.bytes + download_packet_address, 0, packet_size);
    std::memset(memory.bytes + upload_packet_address, 0, packet_size);

    FuzzedDataProvider in(data, size);
    // The disk and upload files are rebuilt from the input. The download file is removed so that
    // each input starts without one.
    make_file(disk_path, in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::int64_t>(0, file_bytes_max)));
    make_file(upload_path, in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::int64_t>(0, file_bytes_max)));
    unlink(download_path.c_str());

    DiskState disk;
    UploadState upload;
    DownloadState download;
    if (!open_disk(disk, disk_path.c_str(), false)) fail("disk not opened");
    if (!open_upload(upload, upload_path.c_str())) fail("upload.bin not opened");

    // Each step picks one of seven actions until the input is used up.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
            case 0:
                disk_command(in, disk);
                break;
            case 1:
                change_file(in, disk_path);
                break;
            case 2:
                if (upload.file >= 0) serve_upload(upload);
                break;
            case 3:  // the guest takes the upload packet
                write_guest_word(packet_flag_word(upload_packet_address), 0);
                break;
            case 4:
                change_file(in, upload_path);
                break;
            case 5:
                send_download_packet(in);
                serve_download(download, download_path.c_str(), stderr);
                break;
            default:
                disk_look_sleeps(disk);
        }
    }
    // The disk is closed unconditionally because open_disk succeeded above. The upload file may
    // have been closed, and a download file may never have been opened.
    close_data_file(disk.file);
    if (upload.file >= 0) close_data_file(upload.file);
    if (download.file >= 0) close_data_file(download.file);
    return 0;
}
