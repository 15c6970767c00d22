#include "storage/transfer_service.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "storage/data_paths.h"
#include "storage/download_channel.h"
#include "storage/upload_channel.h"

namespace {

constexpr unsigned start_delay_s = 200;  // also the retry period of upload.bin
constexpr useconds_t upload_poll_us = 10;
constexpr useconds_t after_packet_us = 1;

}  // namespace

void* upload_service(void*) {
    UploadState upload;
    for (;;) {
        sleep(start_delay_s);
        if (!open_upload(upload, data_file_paths.upload.c_str())) continue;
        do usleep(upload_poll_us);
        while (serve_upload(upload) != UploadLook::file_empty);
    }
}

void* download_service(void*) {
    // download.bin is the only data file that grows. Past a file size limit
    // its writes then fail and are reported like those on a full disk,
    // rather than the signal ending the whole machine.
    signal(SIGXFSZ, SIG_IGN);
    sleep(start_delay_s);
    DownloadState download;
    for (;;) {
        usleep(static_cast<useconds_t>(download_poll_sleep_us(download)));
        while (serve_download(download, data_file_paths.download.c_str(), stderr)) usleep(after_packet_us);
    }
}
