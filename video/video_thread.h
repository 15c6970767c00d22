// The video thread (slot 21): measures the window and publishes the
// framebuffer size every 9 ms tick, redraws when the guest changes the frame
// word or after a quiet spell, and ends the process when the guest powers
// the machine off.
#pragma once

[[noreturn]] void* video_thread(void*);

// The same refresh for a front end that ends the run itself at power-off
// (sqrun): it goes on until the process ends.
[[noreturn]] void* refresh_only_video_thread(void*);
