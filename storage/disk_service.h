// The disk threads: disk 1 in slot 22, disk 0 in slot 41. Each opens its
// file once and then serves one byte per guest command for the whole run.
#pragma once

[[noreturn]] void disk_service(int disk);

// Thread entries for the thread table.
[[noreturn]] void* disk0_thread(void*);
[[noreturn]] void* disk1_thread(void*);
