/* The console: under sqrun, sqrun's own (its standard output, and its
   standard input read without waiting); in the deliverables, the text
   terminal on the screen and the keyboard, with the line editing of line
   mode done here. Programs see the same bytes either way. */
#include <errno.h>
#include <string.h>

#include "kernel.h"

void __sq_write(const char *s);
void __sq_putchar(long c);
long __sq_host(long kind, long *block);

static long on_host; /* sqrun's console */
static long mode = SQOS_CONSOLE_LINE;

/* Input ready for programs, and its end: 1 for good (sqrun's input has
   ended), 2 for one read (Ctrl-D). */
#define input_size 4096
static char input[input_size];
static long input_head, input_count, input_end;
static long wanted; /* a read found nothing since the last poll */
static unsigned long last_poll;

/* The line being typed in line mode on the screen. */
static char line[1024];
static long line_length;

static long interrupted, close_requested;

/* Output for sqrun, sent once per round of the kernel. */
static char output[4097];
static long output_count;

void console_start(void) {
    on_host = machine_word(console_present_word) == console_present_value;
    if (!on_host) terminal_start();
}

void console_write(const char *bytes, long count) {
    if (!on_host) {
        terminal_write(bytes, count);
        return;
    }
    while (count > 0) {
        long n = 4096 - output_count;
        if (n > count) n = count;
        memcpy(output + output_count, bytes, n);
        output_count += n;
        bytes += n;
        count -= n;
        if (output_count == 4096) console_flush();
    }
}

void console_print(const char *text) { console_write(text, strlen(text)); }

void console_flush(void) {
    if (!on_host) {
        terminal_render();
        return;
    }
    /* Strings end at a zero byte: a zero byte in the output goes alone. */
    long at = 0;
    while (at < output_count) {
        long end = at;
        while (end < output_count && output[end]) end++;
        if (end > at) {
            char kept = output[end];
            output[end] = 0;
            __sq_write(output + at);
            output[end] = kept;
        }
        if (end < output_count) __sq_putchar(0);
        at = end + 1;
    }
    output_count = 0;
}

static void queue(const char *bytes, long count) {
    for (long k = 0; k < count && input_count < input_size; k++) {
        long at = input_head + input_count;
        if (at >= input_size) at -= input_size;
        input[at] = bytes[k];
        input_count++;
    }
}

long console_read(char *buffer, long count) {
    if (input_count == 0) {
        if (input_end) {
            if (input_end == 2) input_end = 0;
            return 0;
        }
        wanted = 1;
        return -EAGAIN;
    }
    long n = 0;
    while (n < count && input_count > 0) {
        buffer[n++] = input[input_head];
        if (++input_head == input_size) input_head = 0;
        input_count--;
    }
    return n;
}

/* A key of the screen's keyboard in line mode: edited into the line,
   which goes to the input at Return. */
static void line_key(long key) {
    if (key == 3) {
        console_print("^C\n");
        line_length = 0;
        interrupted = 1;
    } else if (key == return_key_code) {
        console_print("\n");
        line[line_length++] = '\n';
        queue(line, line_length);
        line_length = 0;
    } else if (key == 4) {
        queue(line, line_length);
        if (line_length == 0) input_end = 2;
        line_length = 0;
    } else if (key == backspace_key_code) {
        if (line_length > 0) {
            line_length--;
            console_print("\b \b");
        }
    } else if (key == caret_key_code || key == tilde_key_code || key == 9 || (key >= 32 && key < 256 && key != 127)) {
        char c = key == caret_key_code ? '^' : key == tilde_key_code ? '~' : (char)key;
        if (line_length < (long)sizeof line - 1) {
            line[line_length++] = c;
            console_write(&c, 1);
        }
    }
}

/* A key in raw mode: the bytes a terminal sends for it. (The keyboard
   gives Tab the code of the space bar: it reads as a space.) */
static void raw_key(long key) {
    const char *sequence = 0;
    char c = (char)key;
    if (key == up_key_code) sequence = "\033[A";
    else if (key == down_key_code) sequence = "\033[B";
    else if (key == right_key_code) sequence = "\033[C";
    else if (key == left_key_code) sequence = "\033[D";
    else if (key == home_key_code) sequence = "\033[H";
    else if (key == end_key_code) sequence = "\033[F";
    else if (key == delete_key_code) sequence = "\033[3~";
    else if (key == backspace_key_code) c = 127;
    else if (key == return_key_code) c = '\r';
    else if (key == caret_key_code) c = '^';
    else if (key == tilde_key_code) c = '~';
    else if (key == super_key_code || key == print_key_code || key > 255) return;
    if (sequence) queue(sequence, strlen(sequence));
    else queue(&c, 1);
}

void console_poll(void) {
    if (on_host) {
        /* sqrun's input, asked for only while a program waits for it. */
        unsigned long now = clock_now();
        if (!wanted || input_end || now - last_poll < clock_milliseconds(1)) return;
        last_poll = now;
        wanted = 0;
        static char buffer[console_read_size];
        long block[3];
        block[0] = (long)buffer;
        block[1] = input_size - input_count < console_read_size ? input_size - input_count : console_read_size;
        block[2] = 0;
        long n = __sq_host(console_kind_poll_read, block);
        if (n > 0) queue(buffer, n);
        else if (n == 0) input_end = 1;
        return;
    }
    long key = machine_word(key_register_word);
    if (!key) return;
    machine_word(key_register_word) = 0;
    if (key == close_key_code) close_requested = 1;
    else if (mode == SQOS_CONSOLE_LINE) line_key(key);
    else raw_key(key);
}

long console_set_mode(long new_mode) {
    long old = mode;
    mode = new_mode;
    /* Keys typed ahead into a line stay input for the raw reader. */
    if (old == SQOS_CONSOLE_LINE && new_mode != SQOS_CONSOLE_LINE) {
        queue(line, line_length);
        line_length = 0;
    }
    if (!on_host && (old == SQOS_CONSOLE_SCREEN) != (new_mode == SQOS_CONSOLE_SCREEN))
        terminal_hide(new_mode == SQOS_CONSOLE_SCREEN);
    return old;
}

void console_info(struct sqos_console *info) {
    info->interactive = !on_host && screen_width() != 0;
    info->columns = 80;
    info->rows = 24;
    if (!on_host) terminal_size(&info->columns, &info->rows);
    info->mode = mode;
}

long console_take_interrupt(void) {
    long was = interrupted;
    interrupted = 0;
    return was;
}

long console_close_requested(void) { return close_requested; }
