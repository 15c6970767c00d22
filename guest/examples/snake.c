/* Snake for the machine: steer with the arrow keys (or click on the side of
   the head to turn to), eat the red squares, do not run into the walls or
   yourself. Drawn at the window's size, with sound effects played by core 1,
   a high-score table and the settings (level, sound) kept on disk 1.

   Built for sqos (sqcc --os) it is a program among others: the keys come
   from standard input in the console's screen mode (the system then leaves
   the framebuffer to the game), the table and settings are kept in the
   file /home/.snake, there is no sound (programs get no second core) and
   the game sleeps between frames instead of watching the clock.

   Compiled code is slow per statement here (a multiplication or a division
   costs thousands of instructions, a byte access dozens), so the hot paths
   use additions, tables and word writes of two pixels, and every frame
   redraws only the cells that changed. */
#include <machine.h>
#include <stdlib.h>
#ifdef __SQOS__
#include <sqos.h>
#include <stdio.h>
#endif

/* ---- Colours: words of two pixels. */
#define COLOUR(r, g, b) pixel_pair(pixel_colour(r, g, b))
#define BACKGROUND COLOUR(16, 20, 32)
#define FIELD COLOUR(28, 36, 52)
#define BODY COLOUR(60, 190, 90)
#define HEAD COLOUR(190, 240, 120)
#define FOOD COLOUR(230, 60, 60)
#define TEXT COLOUR(235, 235, 210)
#define DIM_TEXT COLOUR(130, 140, 160)
#define TITLE COLOUR(120, 230, 120)

/* ---- The screen: its size, and the address of each row. */
#define MAX_WIDTH 4096
#define MAX_HEIGHT 2048
long screen_w, screen_h, row_stride;
long row_address[MAX_HEIGHT];

/* Reads the size words (0 without a window: the host shows 1024 x 512);
   returns 1 when the size changed. */
long measure_screen(void) {
    long w = screen_width(), h = screen_height();
    if (w == 0 || h == 0) {
        w = 1024;
        h = 512;
    }
    if (w > MAX_WIDTH) w = MAX_WIDTH;
    if (h > MAX_HEIGHT) h = MAX_HEIGHT;
    if (w == screen_w && h == screen_h) return 0;
    screen_w = w;
    screen_h = h;
    row_stride = 4 * w;
    long a = framebuffer_address;
    for (long y = 0; y < h; ++y) {
        row_address[y] = a;
        a += row_stride;
    }
    return 1;
}

/* A rectangle of words (two pixels each) by rows; the caller keeps it on
   the screen. */
void fill_rect(long x, long y, long words, long rows, long colour) {
    long p = row_address[y] + 4 * x;
    for (; rows > 0; --rows) {
        volatile long *q = (volatile long *)p;
        long n = words;
        for (; n >= 8; n -= 8) {
            q[0] = colour;
            q[1] = colour;
            q[2] = colour;
            q[3] = colour;
            q[4] = colour;
            q[5] = colour;
            q[6] = colour;
            q[7] = colour;
            q += 8;
        }
        for (; n > 0; --n) *q++ = colour;
        p += row_stride;
    }
}

void clear_screen(void) { fill_rect(0, 0, (screen_w + 1) / 2, screen_h, BACKGROUND); }

/* ---- Text: a 3 x 5 font, one bit per pixel, top row first. A font pixel
   is unit words (2 * unit pixels) square. */
const long glyphs[] = {31599, 11415, 29671, 29647, 23497, 31183, 31215, 29257, 31727, 31695, /* 0-9 */
                       31725, 27566, 31015, 27502, 31143, 31140, 31087, 23533, 29847, 4719,  /* A-J */
                       23469, 18727, 24429, 27501, 31599, 31716, 31609, 27565, 31183, 29842, /* K-T */
                       23407, 23402, 23421, 23213, 23186, 29351,                             /* U-Z */
                       1488, 448, 1040, 2};                                                  /* + - : . */
const long glyph_bits[] = {16384, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1};

long glyph_of(long c) {
    if (c >= '0' && c <= '9') return glyphs[c - '0'];
    if (c >= 'A' && c <= 'Z') return glyphs[c - 'A' + 10];
    if (c == '+') return glyphs[36];
    if (c == '-') return glyphs[37];
    if (c == ':') return glyphs[38];
    if (c == '.') return glyphs[39];
    return 0;
}

/* Draws s with its top left corner at (x, y), each character on a cleared
   box; returns the x after it. Characters off the screen are left out. */
long draw_text(long x, long y, const char *s, long unit, long colour) {
    long px = 2 * unit, advance = 4 * px, height = 5 * px;
    if (y < 0 || y + height > screen_h) return x;
    for (; *s; ++s, x += advance) {
        if (x < 0 || x + advance > screen_w) continue;
        fill_rect(x, y, 4 * unit, height, BACKGROUND);
        long g = glyph_of(*s), k = 0;
        for (long row = 0, ry = y; row < 5; ++row, ry += px)
            for (long col = 0, rx = x; col < 3; ++col, rx += px, ++k)
                if (g >= glyph_bits[k]) {
                    g -= glyph_bits[k];
                    fill_rect(rx, ry, unit, px, colour);
                }
    }
    return x;
}

/* The decimal digits of n >= 0 into buffer (at least 21 bytes). */
char *decimal(long n, char *buffer) {
    char *p = buffer + 20;
    *p = 0;
    do {
        *--p = '0' + n % 10;
        n /= 10;
    } while (n > 0);
    return p;
}

long draw_number(long x, long y, long n, long unit, long colour) {
    char buffer[21];
    return draw_text(x, y, decimal(n, buffer), unit, colour);
}

/* ---- Sound: core 1 plays square-wave tones that main asks for. The tone
   player keeps to the rules for a second core (<machine.h>): its own
   words, no calls, no multiplications. Under sqos there is none, but the
   setting is kept. */
#define HALF_PERIOD(hz) (0x80000000L / (hz))
long sound_on = 1, sound_core = 0;

#ifdef __SQOS__
void tone(long half, long slide, long length) { (void)half, (void)slide, (void)length; }
#else
#define LOUDNESS (5000L * 0x1000000000000L)
volatile long tone_request, tone_half, tone_slide, tone_length, tone_quit;

void tone_player(void) {
    long seen = 0, playing = 0, high = 0, half = 0, slide = 0;
    unsigned long next = 0, end = 0;
    while (!tone_quit) {
        unsigned long now = clock_now();
        if (seen != tone_request) {
            seen = tone_request;
            half = tone_half;
            slide = tone_slide;
            end = now + tone_length;
            next = now;
            playing = 1;
        }
        if (!playing) continue;
        if ((long)(now - end) >= 0) {
            playing = 0;
            machine_word(left_sample_word) = 0;
            machine_word(right_sample_word) = 0;
        } else if ((long)(now - next) >= 0) {
            next += half;
            half += slide;
            high = !high;
            machine_word(left_sample_word) = high ? LOUDNESS : -LOUDNESS;
            machine_word(right_sample_word) = high ? LOUDNESS : -LOUDNESS;
        }
    }
}

/* A tone from the half period given, which grows by slide at each half
   wave (a falling pitch), for length clock units. */
void tone(long half, long slide, long length) {
    if (!sound_on || !sound_core) return;
    tone_half = half;
    tone_slide = slide;
    tone_length = length;
    tone_request += 1;
}
#endif

/* ---- Saved on disk 1 (under sqos in the file SAVE_FILE): "SNK" and a
   version byte, the level, sound on or off, the number of high scores and
   the scores (3 bytes each, most significant first). Anything else (a new,
   zero disk, or no file) reads as no scores and the default settings. */
#define SCORES 8
#define SCORE_AT(k) (7 + 3 * (k))
#define SAVED_BYTES SCORE_AT(SCORES)
#define SAVE_FILE "/home/.snake"
long high_scores[SCORES], high_score_count;
long level = 1, disk_ok = 0;

void load_saved(void) {
    long saved[SAVED_BYTES];
#ifdef __SQOS__
    unsigned char bytes[SAVED_BYTES];
    disk_ok = 1; /* until a save fails */
    FILE *f = fopen(SAVE_FILE, "r");
    if (!f) return;
    long got = (long)fread(bytes, 1, SAVED_BYTES, f);
    fclose(f);
    for (long k = 0; k < SAVED_BYTES; ++k) saved[k] = k < got ? bytes[k] : 0;
#else
    unsigned long start = clock_now();
    /* Disk 1 opens soon after start-up when its file exists. */
    while (!disk_ready(1) && clock_now() - start < clock_milliseconds(600)) {
    }
    disk_ok = disk_ready(1);
    if (!disk_ok) return;
    for (long k = 0; k < SAVED_BYTES; ++k) saved[k] = disk_read(1, k);
#endif
    if (saved[0] != 'S' || saved[1] != 'N' || saved[2] != 'K' || saved[3] != 1) return;
    long l = saved[4], s = saved[5], n = saved[6];
    if (l >= 1 && l <= 9) level = l;
    sound_on = s == 1;
    if (n < 0 || n > SCORES) n = 0;
    for (long k = 0; k < n; ++k) {
        long at = SCORE_AT(k);
        high_scores[k] = saved[at] * 65536 + saved[at + 1] * 256 + saved[at + 2];
    }
    high_score_count = n;
}

void save(void) {
    if (!disk_ok) return;
    unsigned char saved[SAVED_BYTES];
    saved[0] = 'S';
    saved[1] = 'N';
    saved[2] = 'K';
    saved[3] = 1;
    saved[4] = level;
    saved[5] = sound_on;
    saved[6] = high_score_count;
    for (long k = 0; k < high_score_count; ++k) {
        long at = SCORE_AT(k), s = high_scores[k];
        saved[at] = s / 65536;
        saved[at + 1] = s / 256 % 256;
        saved[at + 2] = s % 256;
    }
    long length = SCORE_AT(high_score_count);
#ifdef __SQOS__
    FILE *f = fopen(SAVE_FILE, "w");
    if (!f) {
        disk_ok = 0;
        return;
    }
    if ((long)fwrite(saved, 1, length, f) != length) disk_ok = 0;
    if (fclose(f) != 0) disk_ok = 0;
#else
    for (long k = 0; k < length; ++k) disk_write(1, k, saved[k]);
#endif
}

/* Puts score into the table; its place (0 first), or -1. */
long record_score(long score) {
    if (score <= 0 || score > 0xFFFFFF) return -1;
    long k = high_score_count;
    if (k == SCORES) {
        if (score <= high_scores[SCORES - 1]) return -1;
        --k;
    } else {
        ++high_score_count;
    }
    for (; k > 0 && high_scores[k - 1] < score; --k) high_scores[k] = high_scores[k - 1];
    high_scores[k] = score;
    return k;
}

/* ---- The field: cells of 16 x 16 pixels in a grid of rows of 128 (so
   that a cell's index is y * 128 + x: shifts, no multiplication). */
#define CELL 16
#define STRIDE 128
#define BAR 40
#define EMPTY 0
#define SNAKE 1
#define APPLE 2
long grid[STRIDE * STRIDE];
long cols, rows, field_x, field_y;
long cell_x[STRIDE], cell_y[STRIDE]; /* pixel positions of columns and rows */

/* The snake: cell indices from tail to head in a ring. */
#define RING (STRIDE * STRIDE)
long body[RING];
long head_at, tail_at, head_x, head_y, dir_x, dir_y, grow;
long score, next_tick;
long turns[4], turn_count; /* arrow keys not yet taken, in order */

/* Positions the field in the window; the grid keeps its size. */
void place_field(void) {
    field_x = (screen_w - cols * CELL) / 2;
    field_y = BAR + (screen_h - BAR - rows * CELL) / 2;
    for (long k = 0, x = field_x; k < cols; ++k, x += CELL) cell_x[k] = x;
    for (long k = 0, y = field_y; k < rows; ++k, y += CELL) cell_y[k] = y;
}

void draw_cell(long x, long y, long colour) {
    long px = cell_x[x], py = cell_y[y];
    if (px < 0 || py < 0 || px + CELL > screen_w || py + CELL > screen_h) return;
    if (colour == FIELD)
        fill_rect(px, py, CELL / 2, CELL, FIELD);
    else
        fill_rect(px + 1, py + 1, CELL / 2 - 1, CELL - 2, colour);
}

void draw_status(void) {
    long y = 10, x = 16;
    x = draw_text(x, y, "SCORE ", 2, DIM_TEXT);
    x = draw_number(x, y, score, 2, TEXT);
    x = draw_text(x, y, "   LEVEL ", 2, DIM_TEXT);
    x = draw_number(x, y, level, 2, TEXT);
    x = draw_text(x, y, "   BEST ", 2, DIM_TEXT);
    x = draw_number(x, y, high_score_count ? high_scores[0] : 0, 2, TEXT);
    draw_text(x, y, "  ", 2, TEXT); /* over longer numbers of before */
}

void draw_field(void) {
    clear_screen();
    long left = field_x < 0 ? 0 : field_x, top = field_y;
    long right = field_x + cols * CELL, bottom = field_y + rows * CELL;
    if (right > screen_w) right = screen_w;
    if (bottom > screen_h) bottom = screen_h;
    if (right > left && bottom > top) fill_rect(left, top, (right - left) / 2, bottom - top, FIELD);
    for (long y = 0; y < rows; ++y)
        for (long x = 0; x < cols; ++x) {
            long c = grid[y * STRIDE + x];
            if (c == SNAKE) draw_cell(x, y, BODY);
            if (c == APPLE) draw_cell(x, y, FOOD);
        }
    draw_cell(head_x, head_y, HEAD);
    draw_status();
}

void put_apple(long x, long y) {
    grid[y * STRIDE + x] = APPLE;
    draw_cell(x, y, FOOD);
}

void place_apple(void) {
    for (long tries = 0; tries < 30; ++tries) {
        long x = rand() % cols, y = rand() % rows;
        if (grid[y * STRIDE + x] == EMPTY) {
            put_apple(x, y);
            return;
        }
    }
    for (long y = 0; y < rows; ++y)
        for (long x = 0; x < cols; ++x)
            if (grid[y * STRIDE + x] == EMPTY) {
                put_apple(x, y);
                return;
            }
}

/* A new round: a snake of three cells heading right, and the first apple
   straight ahead of it. */
void start_round(void) {
    cols = (screen_w - CELL) / CELL;
    rows = (screen_h - BAR - CELL / 2) / CELL;
    if (cols > STRIDE - 1) cols = STRIDE - 1;
    if (rows > STRIDE - 1) rows = STRIDE - 1;
    if (cols < 12) cols = 12;
    if (rows < 6) rows = 6;
    place_field();
    for (long k = 0; k < STRIDE * STRIDE; ++k) grid[k] = EMPTY;
    head_y = rows / 2;
    tail_at = 0;
    head_at = -1;
    for (long x = cols / 4 - 2; x <= cols / 4; ++x) {
        body[++head_at] = head_y * STRIDE + x;
        grid[head_y * STRIDE + x] = SNAKE;
    }
    head_x = cols / 4;
    dir_x = 1;
    dir_y = 0;
    grow = 0;
    score = 0;
    turn_count = 0;
    draw_field();
    put_apple(head_x + 4, head_y);
    next_tick = clock_now();
}

long tick_length(void) { return clock_milliseconds(220) - level * clock_milliseconds(20); }

void turn(long x, long y) {
    if (turn_count < 4) {
        turns[turn_count] = x * 2 + y; /* -2, 2, -1 or 1 */
        ++turn_count;
    }
}

/* One step of the snake; returns 0 when it crashed. */
long step(void) {
    while (turn_count > 0) {
        long t = turns[0], x = t == 2 ? 1 : t == -2 ? -1 : 0, y = t == 1 ? 1 : t == -1 ? -1 : 0;
        for (long k = 1; k < turn_count; ++k) turns[k - 1] = turns[k];
        --turn_count;
        if (x != -dir_x || y != -dir_y) {
            if (x != dir_x || y != dir_y) {
                dir_x = x;
                dir_y = y;
                break;
            }
        }
    }
    long x = head_x + dir_x, y = head_y + dir_y;
    if (x < 0 || y < 0 || x >= cols || y >= rows) return 0;
    long at = y * STRIDE + x, what = grid[at];
    if (what == APPLE) {
        score += level;
        grow += 2;
        tone(HALF_PERIOD(880), -4000, clock_milliseconds(90));
    }
    if (grow > 0) {
        --grow;
    } else {
        long tail = body[tail_at];
        grid[tail] = EMPTY;
        draw_cell(tail % STRIDE, tail / STRIDE, FIELD);
        if (++tail_at == RING) tail_at = 0;
    }
    if (what == SNAKE && grid[at] == SNAKE) return 0;
    draw_cell(head_x, head_y, BODY);
    if (++head_at == RING) head_at = 0;
    body[head_at] = at;
    grid[at] = SNAKE;
    head_x = x;
    head_y = y;
    draw_cell(x, y, HEAD);
    if (what == APPLE) {
        place_apple();
        draw_status();
    }
    return 1;
}

/* ---- The title screen: settings and the high scores. */
long last_place = -1; /* the place of the round just played in the table */

void draw_title(void) {
    clear_screen();
    long x = 40, y = 30;
    draw_text(x, y, "SNAKE", 5, TITLE);
    y += 70;
    long after = draw_text(x, y, "LEVEL ", 2, DIM_TEXT);
    after = draw_number(after, y, level, 2, TEXT);
    draw_text(after, y, "   + - OR WHEEL", 2, DIM_TEXT);
    y += 32;
#ifndef __SQOS__
    after = draw_text(x, y, "SOUND ", 2, DIM_TEXT);
    draw_text(after, y, sound_on && sound_core ? "ON    M" : "OFF   M", 2, TEXT);
    y += 32;
#endif
    draw_text(x, y, "SPACE OR CLICK: PLAY", 2, TEXT);
    y += 32;
#ifdef __SQOS__
    draw_text(x, y, "ARROWS OR CLICK: STEER   ESC OR Q: QUIT", 2, DIM_TEXT);
#else
    draw_text(x, y, "ARROWS OR CLICK: STEER   ESC: QUIT", 2, DIM_TEXT);
#endif
    y += 50;
    draw_text(x, y, "HIGH SCORES", 2, TITLE);
    y += 32;
    for (long k = 0; k < high_score_count; ++k, y += 28) {
        char place[3];
        place[0] = '1' + k;
        place[1] = '.';
        place[2] = 0;
        after = draw_text(x, y, place, 2, DIM_TEXT);
        draw_number(after + 16, y, high_scores[k], 2, k == last_place ? TITLE : TEXT);
    }
#ifdef __SQOS__
    if (!disk_ok) draw_text(x, y, "SCORES NOT SAVED", 2, DIM_TEXT);
#else
    if (!disk_ok) draw_text(x, y, "NO DISK 1: NOT SAVED", 2, DIM_TEXT);
#endif
    show_frame();
}

/* Steering by a click: towards the side of the head that was clicked. */
void steer_to(long px, long py) {
    long dx = px - (cell_x[head_x] + CELL / 2), dy = py - (cell_y[head_y] + CELL / 2);
    long ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax > ay)
        turn(dx < 0 ? -1 : 1, 0);
    else
        turn(0, dy < 0 ? -1 : 1);
}

#ifdef __SQOS__
/* ---- Keys under sqos: standard input's bytes as typed, the arrows as
   ESC [ A to D, turned into the machine's key codes (0: none yet). q, an
   Escape alone and the end of the input quit. */
unsigned char key_bytes[64];
long key_length, key_next;

long take_key(void) {
    if (key_next == key_length) {
        long n = sqos_read_nowait(key_bytes, sizeof key_bytes);
        key_next = 0;
        key_length = n > 0 ? n : 0;
        if (n == 0) return escape_key_code;
        if (n < 0) return 0;
    }
    long c = key_bytes[key_next++];
    if (c == '\r' || c == '\n') return return_key_code;
    if (c == 'q' || c == 'Q') return escape_key_code;
    if (c != 27) return c;
    if (key_next == key_length || key_bytes[key_next] != '[') return escape_key_code;
    /* A sequence: parameters, then the byte that names the key. */
    for (++key_next; key_next < key_length; ++key_next) {
        c = key_bytes[key_next];
        if ((c >= '0' && c <= '9') || c == ';') continue;
        ++key_next;
        if (c == 'A') return up_key_code;
        if (c == 'B') return down_key_code;
        if (c == 'C') return right_key_code;
        if (c == 'D') return left_key_code;
        return 0;
    }
    return 0;
}

/* Waits asleep for up to ms milliseconds when no key came in, so that the
   game leaves the cores to other programs between frames. */
void idle(long key, long ms) {
    if (key == 0 && ms > 0) sqos_sleep(ms);
}
#else
#define take_key key_take
#define idle(key, ms)
#endif

#define TITLE_SCREEN 0
#define FRAME_MS 20 /* the longest wait between looks at the keys and the mouse */
#define PLAYING 1
#define CRASHED 2

int main(void) {
    srand(clock_now());
    load_saved();
#ifdef __SQOS__
    sqos_console(SQOS_CONSOLE_SCREEN, NULL);
#else
    sound_core = core_start(1, tone_player);
#endif
    measure_screen();
    long mode = TITLE_SCREEN, crashed_at = 0, was_down = 0, mouse_fx = 0, mouse_fy = 0;
    draw_title();
    for (;;) {
        if (measure_screen()) {
            if (mode == TITLE_SCREEN) {
                draw_title();
            } else {
                place_field();
                draw_field();
                show_frame();
            }
        }
        long key = take_key();
        mouse_take(&mouse_fx, &mouse_fy);
        long down = mouse_left(), clicked = down && !was_down;
        was_down = down;
        if (key == escape_key_code || key == close_key_code) break;
        if (mode == TITLE_SCREEN) {
            long old_level = level, wheel = mouse_wheel();
            if (wheel) {
                mouse_wheel() = 0;
                level -= wheel;
            }
            if (key == '+' || key == '=') ++level;
            if (key == '-') --level;
            if (key >= '1' && key <= '9') level = key - '0';
            if (level < 1) level = 1;
            if (level > 9) level = 9;
#ifndef __SQOS__
            if (key == 'm' || key == 'M') {
                sound_on = !sound_on;
                save();
                draw_title();
            }
#endif
            if (level != old_level) {
                save();
                draw_title();
            }
            if (key == ' ' || key == return_key_code || clicked) {
                mode = PLAYING;
                last_place = -1;
                start_round();
                show_frame();
            }
            idle(key, FRAME_MS);
            continue;
        }
        if (mode == CRASHED) {
            if (clock_now() - crashed_at > clock_milliseconds(1500)) {
                mode = TITLE_SCREEN;
                draw_title();
            }
            idle(key, FRAME_MS);
            continue;
        }
        if (key == up_key_code) turn(0, -1);
        if (key == down_key_code) turn(0, 1);
        if (key == left_key_code) turn(-1, 0);
        if (key == right_key_code) turn(1, 0);
        if (clicked) steer_to(mouse_pixels(mouse_fx, screen_w), mouse_pixels(mouse_fy, screen_h));
        long early = (long)(next_tick - clock_now());
        if (early > 0) {
            idle(key, early < clock_milliseconds(FRAME_MS) ? early / clock_milliseconds(1) : FRAME_MS);
            continue;
        }
        next_tick += tick_length();
        if (!step()) {
            tone(HALF_PERIOD(300), 60000, clock_milliseconds(500));
            last_place = record_score(score);
            save();
            draw_text(field_x + 16, field_y + 16, "GAME OVER", 3, FOOD);
            mode = CRASHED;
            crashed_at = clock_now();
        }
        show_frame();
    }
    save();
#ifdef __SQOS__
    sqos_console(SQOS_CONSOLE_LINE, NULL);
#else
    tone_quit = 1;
    sound_off();
#endif
    return 0;
}
