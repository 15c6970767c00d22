// The video thread (slot 21): measures the window and publishes the
// framebuffer size every 9 ms tick, redraws when the guest changes the frame
// word or after a quiet spell, and ends the process when the guest powers
// the machine off.
#pragma once

[[noreturn]] void* video_thread(void*);
