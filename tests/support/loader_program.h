// A guest program that loads programs as an operating system does: it
// copies one image after another over the same region and jumps into each
// several times; the loaded program returns to `loader_return`. Used by the
// executor tests and bench_executor.
#pragma once

#include <cstdint>

#include "tests/support/guest_program.h"

struct LoaderLayout {
    static constexpr std::int64_t region = 0x100000;  // where the images are copied and run
    static constexpr std::int64_t images = 0x200000;  // the images, one after another
    static constexpr std::int64_t loader_return = 0x800;
};

// A loader for `image_count` images of `words` words each, copied in turn
// (then from the first again), each run `runs` times after it is copied.
inline GuestProgram loader_program(std::int64_t words, std::int64_t image_count, std::int64_t runs) {
    using Ref = GuestProgram::Ref;
    using L = LoaderLayout;
    GuestProgram g;
    Ref t = g.label(), count = g.label(), runs_left = g.label(), images_left = g.label();
    Ref clear_dst = g.label(), read_src = g.label(), write_dst = g.label(), copied = g.label(),
        first_image = g.label(), copy_next = g.label();
    Ref minus8 = g.constant(-8), one = g.constant(1);
    Ref top = g.bound();
    g.subleq(one, images_left, first_image);
    g.jump(copy_next);
    g.bind(first_image);
    g.set(GuestProgram::offset(read_src, 0), L::images);
    g.set(images_left, image_count);
    g.bind(copy_next);
    g.set(GuestProgram::offset(clear_dst, 0), L::region);
    g.set(GuestProgram::offset(clear_dst, 8), L::region);
    g.set(GuestProgram::offset(write_dst, 8), L::region);
    g.set(count, words);
    Ref copy = g.bound();
    g.bind(clear_dst);
    g.subleq(GuestProgram::at(L::region), GuestProgram::at(L::region));
    g.bind(read_src);
    g.subleq(GuestProgram::at(L::images), t);
    g.bind(write_dst);
    g.subleq(t, GuestProgram::at(L::region));
    g.clear(t);
    g.subleq(minus8, GuestProgram::offset(clear_dst, 0));
    g.subleq(minus8, GuestProgram::offset(clear_dst, 8));
    g.subleq(minus8, GuestProgram::offset(read_src, 0));
    g.subleq(minus8, GuestProgram::offset(write_dst, 8));
    g.subleq(one, count, copied);
    g.jump(copy);
    g.bind(copied);
    g.set(runs_left, runs + 1);
    Ref run = g.bound();
    g.subleq(one, runs_left, top);
    g.jump(GuestProgram::at(L::region));
    g.org(L::loader_return);
    g.jump(run);
    for (Ref r : {t, count, runs_left, images_left}) {
        g.bind(r);
        g.word(0);
    }
    return g;
}

// Places a program laid out for the region (`image`, with its own origin at
// the region) as image `k`.
inline void place_image(GuestProgram& loader, const GuestProgram& image, std::int64_t words, std::int64_t k) {
    using L = LoaderLayout;
    for (auto& [address, b] : image.bytes)
        loader.bytes[address - L::region + L::images + k * words * 8] = b;
}
