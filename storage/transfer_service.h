// The transfer threads: download in slot 20, upload in slot 23. Both wait
// 200 s after start-up before either channel moves.
#pragma once

[[noreturn]] void* upload_service(void*);
[[noreturn]] void* download_service(void*);
