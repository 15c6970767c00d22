/*
 * Tests the upload and download packet channels against a packet layout written out here: a flag
 * word, a checksum byte, four three-byte fields and a payload word. The payload's low 24 bits
 * carry data bytes and its higher bits a file offset. Upload fills its packet with the file's next
 * three-byte chunk once the guest has cleared the flag. Download takes a flagged packet, checks
 * its checksum and header fields, and writes the bytes at the offset.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "core/build_config.h"
#include "core/memory_map.h"
#include "storage/data_file.h"
#include "storage/download_channel.h"
#include "storage/upload_channel.h"
#include "tests/unit/storage_fixture.h"

namespace {

// Packet offsets written down independently of the product's layout.
constexpr std::uint64_t flag_at = 0, checksum_at = 8, fields_at = 9, payload_at = 21;

struct Packet {
    std::int32_t fields[4];
    std::int64_t payload;
};

class Channel : public StorageTest {
protected:
    // Field n, counted from 1, is three bytes from fields_at + 3(n - 1), most significant first;
    // the payload follows at 21, so a packet spans 29 bytes.
    std::int32_t field(std::uint64_t packet, int n) const {
        const std::uint8_t* b = memory.bytes + packet + fields_at + 3 * (n - 1);
        return b[0] << 16 | b[1] << 8 | b[2];
    }
    std::uint8_t sum_of_checked_bytes(std::uint64_t packet) const {
        // The checksum is the low byte of the sum of the 20 bytes from the first field to the
        // payload's end; the flag and the checksum byte are outside it.
        unsigned sum = 0;
        for (int i = 0; i < 20; ++i) sum += memory.bytes[packet + fields_at + i];
        return static_cast<std::uint8_t>(sum);
    }
};

class Upload : public Channel {
protected:
    UploadState upload;
    void TearDown() override {
        if (upload.file >= 0) close_data_file(upload.file);
        Channel::TearDown();
    }
    // Takes the packet as the guest does, after the host has sent it.
    std::int64_t take() {
        EXPECT_EQ(serve_upload(upload), UploadLook::packet_sent);
        EXPECT_EQ(memory.word(upload_packet_address + flag_at), 1);
        EXPECT_EQ(memory.bytes[upload_packet_address + checksum_at], sum_of_checked_bytes(upload_packet_address));
        // An upload packet carries 1 in fields one and two and 0 in fields three and four.
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(field(upload_packet_address, n), n <= 2 ? 1 : 0) << "field " << n;
        std::int64_t payload = memory.word(upload_packet_address + payload_at);
        memory.set_word(upload_packet_address + flag_at, 0);
        return payload;
    }
};

TEST_F(Upload, SendsThreeByteChunksOverAndOverWithZeroPadding) {
    write("upload.bin", "\x41\x42\x43\x44\x45");
    ASSERT_TRUE(open_upload(upload, path("upload.bin").c_str()));
    // Five bytes make two chunks per pass: "ABC" at offset 0, then "DE" at offset 3 with a zero
    // pad byte, after which the file is read again from its start.
    EXPECT_EQ(take(), 0x0000000000414243);
    // Fields sum to 2 and the payload bytes 0x41 + 0x42 + 0x43 to 0xC6, which gives 0xC8.
    EXPECT_EQ(memory.bytes[upload_packet_address + checksum_at], 0xC8);
    EXPECT_EQ(take(), 0x0000000003444500);
    EXPECT_EQ(take(), 0x0000000000414243);
    EXPECT_EQ(take(), 0x0000000003444500);
}

TEST_F(Upload, WaitsWhileTheGuestHoldsThePacket) {
    write("upload.bin", "xyzuvw");
    ASSERT_TRUE(open_upload(upload, path("upload.bin").c_str()));
    EXPECT_EQ(serve_upload(upload), UploadLook::packet_sent);
    std::vector<std::uint8_t> sent(memory.bytes + upload_packet_address, memory.bytes + upload_packet_address + 29);
    // While the guest has not cleared the flag, the host reports packet_pending and leaves all 29
    // bytes as sent.
    EXPECT_EQ(serve_upload(upload), UploadLook::packet_pending);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.bytes + upload_packet_address,
                                        memory.bytes + upload_packet_address + 29),
              sent);
    memory.set_word(upload_packet_address + flag_at, 0);
    EXPECT_EQ(serve_upload(upload), UploadLook::packet_sent);
    EXPECT_EQ(memory.word(upload_packet_address + payload_at), 0x0000000003757677);
}

TEST_F(Upload, EmptyFileIsClosedWithoutAPacket) {
    write("upload.bin", "");
    ASSERT_TRUE(open_upload(upload, path("upload.bin").c_str()));
    EXPECT_EQ(serve_upload(upload), UploadLook::file_empty);
    EXPECT_EQ(upload.file, -1);
    EXPECT_EQ(memory.word(upload_packet_address + flag_at), 0);
    EXPECT_EQ(sum_of_checked_bytes(upload_packet_address), 0);
    EXPECT_FALSE(open_upload(upload, path("missing.bin").c_str()));
}

// The offset is counted from the last pass, not from the file's start.
TEST_F(Upload, OffsetRestartsAtZeroAfterEachPass) {
    write("upload.bin", "abcdefg");
    ASSERT_TRUE(open_upload(upload, path("upload.bin").c_str()));
    std::vector<std::int64_t> offsets;
    // For seven bytes the third chunk is "g" at offset 6 with two zero pads, and the next pass
    // starts again at 0.
    for (int i = 0; i < 7; ++i) offsets.push_back(take() >> 24);
    EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 3, 6, 0, 3, 6, 0}));
}

class Download : public Channel {
protected:
    DownloadState download;
    MessageCapture messages;
    void TearDown() override {
        if (download.file >= 0) close_data_file(download.file);
        Channel::TearDown();
    }
    // Sends a packet as the guest does, with a correct checksum unless told.
    void send(const Packet& packet, int checksum_error = 0) {
        const std::uint64_t at = download_packet_address;
        for (int n = 0; n < 4; ++n)
            for (int i = 0; i < 3; ++i)
                memory.bytes[at + fields_at + 3 * n + i] = static_cast<std::uint8_t>(packet.fields[n] >> (16 - 8 * i));
        memory.set_word(at + payload_at, packet.payload);
        memory.bytes[at + checksum_at] = static_cast<std::uint8_t>(sum_of_checked_bytes(at) + checksum_error);
        // A nonzero flag marks the packet as waiting; the host sets it back to zero when it takes
        // the packet.
        memory.set_word(at + flag_at, 0x0100000000000001);
    }
    std::int64_t flag() const { return memory.word(download_packet_address + flag_at); }
    bool serve() { return serve_download(download, path("download.bin").c_str(), messages.stream()); }
};

TEST_F(Download, WritesTheThreeBytesAtTheOffsetAfterAZeroGap) {
    EXPECT_FALSE(serve()) << "no packet";
    send({{0, 0, 3, 0}, 0x0000000010414243});
    EXPECT_TRUE(serve());
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(read("download.bin"), std::string(16, '\0') + "ABC");
    // Field four at 3 also writes: "xy\x80" lands at offset 2, the earlier "ABC" stays at 16, and
    // bytes 5 to 15 stay zero.
    send({{0, 0, 0, 3}, 0x0000000002787980});
    EXPECT_TRUE(serve());
    EXPECT_EQ(read("download.bin"), std::string(2, '\0') + "xy\x80" + std::string(11, '\0') + "ABC");
}

TEST_F(Download, HeaderFieldThreeOrFourDecidesTheWrite) {
    struct Case {
        std::int32_t fields[4];
        bool written;
    };
    const Case cases[] = {
        {{0, 0, 3, 0}, true},        {{0, 0, 0, 3}, true},         {{1, 1, 3, 3}, true},
        {{3, 3, 0, 0}, false},       {{0, 0, 2, 4}, false},        {{0, 0, 0x030000, 0}, false},
        {{0, 0, 0x000300, 0}, false}, {{0, 0, 0xFFFFFF, 0x000103}, false},
    };
    // The offset advances only for written cases, so the file is the written chunks end to end.
    // Among these cases only the value 3 in field three or four writes; the whole 24-bit field is
    // compared, so 0x030000 and 0x000300 do not.
    std::int64_t offset = 0;
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields[0] << " " << c.fields[1] << " " << c.fields[2] << " " << c.fields[3]);
        send({{c.fields[0], c.fields[1], c.fields[2], c.fields[3]}, offset << 24 | 0x616263});
        EXPECT_TRUE(serve());
        EXPECT_EQ(flag(), 0);
        if (c.written) {
            expected += "abc";
            offset += 3;
        }
        EXPECT_EQ(read("download.bin"), expected);
    }
}

TEST_F(Download, WrongChecksumDropsThePacket) {
    // A checksum off by 1, -1 or 128 still has the packet taken, but nothing is written and no
    // file is made.
    for (int error : {1, -1, 128}) {
        send({{0, 0, 3, 0}, 0x0000000000414243}, error);
        EXPECT_TRUE(serve());
        EXPECT_EQ(flag(), 0) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "download.bin")) << "dropped packets open nothing";
    // One payload byte changed after the checksum was made.
    send({{0, 0, 3, 0}, 0x0000000000414243});
    memory.bytes[download_packet_address + payload_at + 7] ^= 0x10;
    EXPECT_TRUE(serve());
    EXPECT_EQ(flag(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "download.bin"));
}

TEST_F(Download, FileOfAnEarlierRunIsEmptiedOnlyByAnAcceptedPacket) {
    write("download.bin", "earlier run");
    // A rejected packet leaves the earlier file alone; the first accepted one empties it, even
    // when it writes nothing, and later ones do not.
    send({{0, 0, 3, 0}, 0x0000000000414243}, 1);
    serve();
    EXPECT_EQ(read("download.bin"), "earlier run");
    send({{0, 0, 0, 0}, 0x0000000000414243});  // accepted, nothing to write
    serve();
    EXPECT_EQ(read("download.bin"), "");
    send({{0, 0, 3, 0}, 0x0000000003444546});
    serve();
    send({{0, 0, 3, 0}, 0x0000000000414243});
    serve();
    EXPECT_EQ(read("download.bin"), "ABCDEF") << "emptied once per run";
}

TEST_F(Download, PacketWaitsWhileTheFileCannotBeOpened) {
    const std::string blocked = (dir / "no-dir" / "download.bin").string();
    send({{0, 0, 3, 0}, 0x0000000000414243});
    // While the directory is missing, serve_download returns true but the flag stays as sent, so
    // the packet is tried again rather than dropped.
    EXPECT_TRUE(serve_download(download, blocked.c_str(), messages.stream()));
    EXPECT_TRUE(serve_download(download, blocked.c_str(), messages.stream()));
    EXPECT_EQ(flag(), 0x0100000000000001);
    std::filesystem::create_directory(dir / "no-dir");
    EXPECT_TRUE(serve_download(download, blocked.c_str(), messages.stream()));
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(read("no-dir/download.bin"), "ABC");
}

TEST_F(Download, OffsetsFollowTheBuildsFileOffsets) {
    struct Case {
        std::uint64_t payload;
        std::int64_t wide;    // engine64: bits 63 to 24
        std::int64_t narrow;  // 32-bit builds: bits 55 to 24, signed
    };
    const Case cases[] = {
        {0x0000000010414243, 16, 16},
        {0xFFFFFFFFFF000000, 0xFFFFFFFFFF, -1},
        {0x7F00000001000000, 0x7F00000001, 1},
        {0x007FFFFFFF000000, 0x7FFFFFFF, 0x7FFFFFFF},
        {0x0080000000000000, 0x80000000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(download_offset(static_cast<std::int64_t>(c.payload)), wide_file_offsets ? c.wide : c.narrow)
            << std::hex << c.payload;
}

// 2^31 is out of reach of signed 32-bit offsets: taken without a write.
TEST_F(Download, OffsetOfTwoGibIsWrittenOnlyWithWideFileOffsets) {
    send({{0, 0, 3, 0}, static_cast<std::int64_t>(0x0080000000414243)});
    EXPECT_TRUE(serve());
    EXPECT_EQ(flag(), 0);
    // With wide offsets the file grows to 2^31 + 3 bytes; otherwise it stays empty.
    EXPECT_EQ(file_size("download.bin"), wide_file_offsets ? (std::int64_t{1} << 31) + 3 : 0);
}

TEST_F(Download, PollsFastForNinetyNinePollsAfterAPacket) {
    // An idle poll sleeps 20 us; a served packet switches it to 1 us for 99 polls, then back to
    // 20.
    EXPECT_EQ(download_poll_sleep_us(download), 20);
    send({{0, 0, 0, 0}, 0});
    serve();
    for (int i = 0; i < 99; ++i) ASSERT_EQ(download_poll_sleep_us(download), 1) << i;
    EXPECT_EQ(download_poll_sleep_us(download), 20);
}

}  // namespace
