/* The text terminal on the screen: a grid of cells of 16 x 20 pixels (the
   8 x 8 font at twice its size between blank pixel rows), as many as the
   window holds, following its size. Writes change the grid; a render draws
   the cells that changed (and scrolls the pixels once for all the lines
   scrolled since the last), so a burst of output costs one scroll.

   It understands \r, \n, \b, \t and ESC [ sequences: H and f (place), A B
   C D (move), J (clear to the end, 2J all), K (clear to the line's end), m
   (7 reverse, 0 or 27 normal) and ?25l / ?25h (hide or show the cursor). */
#include <string.h>

#include "kernel.h"

/* Indexed by character code; draw_cell reads each entry's eight bytes in memory order as the
   glyph's eight rows, top first, with bit 7 of each byte the leftmost pixel. */
extern const long __sq_font_glyphs[128];

/* Each font pixel becomes 2 x 2 screen pixels: 8 x 2 = 16 wide, and 2 blank rows + 8 x 2 + 2 blank
   rows = 20 high. */
#define cell_width 16
#define cell_height 20
/* Storage limits; measure clamps the grid to them, so a 4000-pixel-wide window still gets only 160
   columns. */
#define max_columns 160
#define max_rows 100

static long columns, rows;
/* Pixels are 4 bytes, so stride is the bytes in one pixel row of the framebuffer. */
static long width, height, stride;
/* Rows of the grid by pointer, so that a scroll only turns them. */
static char *cells[max_rows], *reverse[max_rows], *dirty[max_rows];
static long row_dirty[max_rows];
/* Backing rows for cells, reverse and dirty; after scrolls, cells[r] may point at any of these
   rows, so index cells only through the pointers. */
static char cell_store[max_rows][max_columns], reverse_store[max_rows][max_columns], dirty_store[max_rows][max_columns];
/* Framebuffer byte address of each grid row's top pixel row; unlike the pointers it never rotates,
   because a grid index always sits at the same place on screen. */
static long row_address[max_rows];
static long column_offset[max_columns];
/* Each is a pixel_pair, written one long at a time by draw_cell and fill_words. */
static long foreground, background;

static long cursor_row, cursor_column, cursor_shown = 1;
/* Cell where the cursor was last drawn inverted, or -1 for none; render redraws that cell to erase
   it. */
static long drawn_row = -1, drawn_column;
static long attribute;
static long scrolled; /* grid lines scrolled since the last render */
static long redraw_all = 1, hidden;
/* Clock reading of the last render that drew, for the 15 ms limit. */
static unsigned long last_render;

/* ESC sequences: 0 none, 1 after ESC, 2 in ESC [. */
static long escape_state, escape_private, parameter_count;
/* At most four parameters are kept; see the ';' handling in terminal_write. */
static long parameters[4];

/* Sets the row flag too, so render can skip whole rows without looking at their cells. */
static void mark(long row, long column) {
    dirty[row][column] = 1;
    row_dirty[row] = 1;
}

static void clear_cells(long row, long from, long to) {
    for (long c = from; c < to; c++) {
        cells[row][c] = ' ';
        reverse[row][c] = 0;
        mark(row, c);
    }
}

/* Takes the window's size; a new size clears the grid. */
static void measure(void) {
    /* With no usable size, 1024 x 512 is used: 64 columns by 25 rows. */
    long w = screen_width(), h = screen_height();
    if (w <= 0 || h <= 0) {
        w = 1024;
        h = 512;
    }
    /* Only the first call and a real change of size rebuild the grid; otherwise the text is kept. */
    if (w == width && h == height) return;
    width = w;
    height = h;
    stride = 4 * w;
    /* For example 1920 x 1080 gives 120 columns and 54 rows (1080 / 20, the 0 remainder rows left
       blank). */
    columns = w / cell_width;
    rows = h / cell_height;
    if (columns > max_columns) columns = max_columns;
    if (rows > max_rows) rows = max_rows;
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    long address = framebuffer_address;
    /* Puts the row pointers back in order and sets every possible row's address, not just the rows
       in use. */
    for (long r = 0; r < max_rows; r++) {
        cells[r] = cell_store[r];
        reverse[r] = reverse_store[r];
        dirty[r] = dirty_store[r];
        row_address[r] = address;
        address += cell_height * stride;
    }
    /* Each column is 16 pixels of 4 bytes, so column c starts 64 * c bytes into its row. */
    for (long c = 0, offset = 0; c < max_columns; c++, offset += cell_width * 4) column_offset[c] = offset;
    for (long r = 0; r < rows; r++) clear_cells(r, 0, columns);
    cursor_row = 0;
    cursor_column = 0;
    drawn_row = -1;
    scrolled = 0;
    /* redraw_all makes the next render clear the whole framebuffer, since nothing on screen
       matches the new grid. */
    redraw_all = 1;
}

void terminal_start(void) {
    foreground = pixel_pair(pixel_colour(225, 225, 215));
    background = pixel_pair(pixel_colour(16, 24, 48));
    measure();
}

void terminal_size(long *c, long *r) {
    measure();
    *c = columns;
    *r = rows;
}

/* While hidden, terminal_render returns without drawing; writes still change the grid, and showing
   again repaints every cell. */
void terminal_hide(long hide) {
    hidden = hide;
    if (!hide) redraw_all = 1;
}

/* Rotates the row pointers up by one: the old top row's buffers become the bottom row, cleared and
   marked. Dirty flags travel with their rows, which matches render moving the pixels up by the
   same number of rows before it redraws. */
static void scroll_up(void) {
    char *c = cells[0], *v = reverse[0], *d = dirty[0];
    long was_dirty = row_dirty[0];
    for (long r = 0; r + 1 < rows; r++) {
        cells[r] = cells[r + 1];
        reverse[r] = reverse[r + 1];
        dirty[r] = dirty[r + 1];
        row_dirty[r] = row_dirty[r + 1];
    }
    cells[rows - 1] = c;
    reverse[rows - 1] = v;
    dirty[rows - 1] = d;
    row_dirty[rows - 1] = was_dirty;
    clear_cells(rows - 1, 0, columns);
    scrolled++;
}

static void new_line(void) {
    cursor_column = 0;
    if (cursor_row + 1 < rows) cursor_row++;
    else scroll_up();
}

/* Wrapping is deferred: after the last column the cursor rests at column == columns, and only the
   next printable character starts a new line, so a full-width line followed by \n gives no blank
   line. */
static void put(char ch) {
    if (cursor_column >= columns) new_line();
    cells[cursor_row][cursor_column] = ch;
    reverse[cursor_row][cursor_column] = (char)attribute;
    mark(cursor_row, cursor_column);
    cursor_column++;
}

static long clamp(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

static void run_sequence(char final) {
    /* first is 0 when there are no parameters; n treats 0 and missing alike as 1, so ESC [ A and
       ESC [ 0 A both move one row. */
    long first = parameter_count > 0 ? parameters[0] : 0;
    long n = first > 0 ? first : 1;
    if (escape_private) {
        if (first == 25 && (final == 'l' || final == 'h')) cursor_shown = final == 'h';
    } else if (final == 'H' || final == 'f') {
        /* Parameters are 1-based: ESC [ 5 ; 10 H puts the cursor at row 4, column 9 counted from
           0; a missing or 0 parameter means 1, and the result is held inside the grid. */
        cursor_row = clamp((parameter_count > 0 && first > 0 ? first : 1) - 1, 0, rows - 1);
        cursor_column = clamp((parameter_count > 1 && parameters[1] > 0 ? parameters[1] : 1) - 1, 0, columns - 1);
    } else if (final == 'A') cursor_row = clamp(cursor_row - n, 0, rows - 1);
    else if (final == 'B') cursor_row = clamp(cursor_row + n, 0, rows - 1);
    else if (final == 'C') cursor_column = clamp(cursor_column + n, 0, columns - 1);
    else if (final == 'D') cursor_column = clamp(cursor_column - n, 0, columns - 1);
    else if (final == 'J') {
        /* Only parameter 2 clears everything; any other value clears from the cursor to the end of
           the screen. The cursor does not move. */
        long from = first == 2 ? 0 : cursor_row;
        if (first != 2) {
            /* The clamp covers a cursor resting at column == columns after a full line, which
               gives an empty range. */
            clear_cells(cursor_row, clamp(cursor_column, 0, columns), columns);
            from++;
        }
        for (long r = from; r < rows; r++) clear_cells(r, 0, columns);
    } else if (final == 'K') clear_cells(cursor_row, clamp(cursor_column, 0, columns), columns);
    else if (final == 'm') {
        if (parameter_count == 0) attribute = 0;
        /* Parameters apply in order and the last one wins: ESC [ 7 ; 0 m leaves normal text. */
        for (long k = 0; k < parameter_count; k++) {
            if (parameters[k] == 7) attribute = 1;
            else if (parameters[k] == 0 || parameters[k] == 27) attribute = 0;
        }
    }
}

/* The escape state lives in statics, so a sequence split across two writes is still parsed. */
void terminal_write(const char *bytes, long count) {
    measure();
    for (long k = 0; k < count; k++) {
        char ch = bytes[k];
        if (escape_state == 1) {
            /* The byte after ESC is always consumed; anything but '[' ends the sequence and prints
               nothing. */
            escape_state = ch == '[' ? 2 : 0;
            escape_private = 0;
            parameter_count = 0;
            parameters[0] = 0;
        } else if (escape_state == 2) {
            if (ch == '?') escape_private = 1;
            else if (ch >= '0' && ch <= '9') {
                if (parameter_count == 0) parameter_count = 1;
                long *p = &parameters[parameter_count - 1];
                /* Digits stop counting once the value reaches 10000, so 123456 stays 12345 and
                   cannot overflow. */
                if (*p < 10000) *p = *p * 10 + (ch - '0');
            } else if (ch == ';') {
                if (parameter_count == 0) parameter_count = 1;
                /* A leading ';' first opens an empty parameter 0; past four parameters further ';'
                   are ignored and digits go on into the fourth. */
                if (parameter_count < 4) parameters[parameter_count++] = 0;
            } else {
                escape_state = 0;
                /* A final byte from '@' to '~' runs the sequence; any other byte ends it silently. */
                if (ch >= 64 && ch <= 126) run_sequence(ch);
            }
        } else if (ch == 27) escape_state = 1;
        else if (ch == '\n') new_line();
        else if (ch == '\r') cursor_column = 0;
        else if (ch == '\b') {
            /* Backspace only moves the cursor and leaves the character in place. */
            if (cursor_column > 0) cursor_column--;
        } else if (ch == '\t') {
            /* Moves to the next multiple of 8 strictly past the cursor by writing spaces in the
               current attribute, stopping at the grid's edge: column 3 writes 5 spaces, column 8
               writes 8. */
            long stop = 8;
            while (stop <= cursor_column) stop += 8;
            while (cursor_column < stop && cursor_column < columns) put(' ');
        } else if ((unsigned char)ch >= 32) put(ch);
    }
}

/* Draws one cell: blank rows, the glyph's rows twice each, blank rows. */
static void draw_cell(long row, long column, long inverted) {
    long ink = inverted ? background : foreground, paper = inverted ? foreground : background;
    long ch = (unsigned char)cells[row][column];
    /* The font has 128 glyphs, so bytes from 128 up show as '?'. */
    if (ch >= 128) ch = '?';
    const unsigned char *glyph = (const unsigned char *)&__sq_font_glyphs[ch];
    /* Byte address of the cell's top-left pixel. */
    long a = row_address[row] + column_offset[column];
    for (long blank = 0; blank < 2; blank++, a += stride) {
        long *q = (long *)a;
        q[0] = q[1] = q[2] = q[3] = q[4] = q[5] = q[6] = q[7] = paper;
    }
    /* Each set bit fills one long, two pixels, and the row is copied to the pixel row below; for
       example 0x81 inks q[0] and q[7] only. */
    for (long i = 0; i < 8; i++) {
        long b = glyph[i];
        long *q = (long *)a;
        if (b >= 128) q[0] = ink, b -= 128; else q[0] = paper;
        if (b >= 64) q[1] = ink, b -= 64; else q[1] = paper;
        if (b >= 32) q[2] = ink, b -= 32; else q[2] = paper;
        if (b >= 16) q[3] = ink, b -= 16; else q[3] = paper;
        if (b >= 8) q[4] = ink, b -= 8; else q[4] = paper;
        if (b >= 4) q[5] = ink, b -= 4; else q[5] = paper;
        if (b >= 2) q[6] = ink, b -= 2; else q[6] = paper;
        q[7] = b ? ink : paper;
        long *r = (long *)(a + stride);
        r[0] = q[0], r[1] = q[1], r[2] = q[2], r[3] = q[3], r[4] = q[4], r[5] = q[5], r[6] = q[6], r[7] = q[7];
        a += 2 * stride;
    }
    for (long blank = 0; blank < 2; blank++, a += stride) {
        long *q = (long *)a;
        q[0] = q[1] = q[2] = q[3] = q[4] = q[5] = q[6] = q[7] = paper;
    }
}

/* from and to are byte addresses; eight longs a pass, then one at a time for the remainder. */
static void fill_words(long from, long to, long value) {
    long *q = (long *)from, *end = (long *)to;
    while (q + 8 <= end) {
        q[0] = q[1] = q[2] = q[3] = q[4] = q[5] = q[6] = q[7] = value;
        q += 8;
    }
    while (q < end) *q++ = value;
}

void terminal_render(void) {
    measure();
    if (hidden) return;
    unsigned long now = clock_now();
    /* A render within 15 ms of the last drawing render does nothing; changes stay marked, so a
       later call draws them. */
    if (now - last_render < clock_milliseconds(15)) return;
    /* A cursor resting past the last column is shown on the last column. */
    long shown_column = cursor_column < columns ? cursor_column : columns - 1;
    /* Drawing is needed for a full redraw, a scroll, a moved cursor, or a cursor now hidden but
       still drawn; otherwise any dirty row decides. */
    long any = redraw_all || scrolled || (cursor_shown ? drawn_row != cursor_row || drawn_column != shown_column : drawn_row >= 0);
    for (long r = 0; r < rows && !any; r++) any = row_dirty[r];
    if (!any) return;
    last_render = now;
    /* With a whole screen or more scrolled, no old pixels survive to move. */
    if (scrolled >= rows) redraw_all = 1;
    if (redraw_all) {
        fill_words(framebuffer_address, framebuffer_address + height * stride, background);
        for (long r = 0; r < rows; r++)
            for (long c = 0; c < columns; c++) mark(r, c);
        redraw_all = 0;
        drawn_row = -1;
    } else if (scrolled) {
        /* The regions overlap, hence memmove. With 25 rows and 3 scrolled, rows 3..24 move to
           0..21; rows 22..24 were cleared and marked by scroll_up. The old cursor image moves too,
           and drawn_row follows it, going negative if it scrolled off. */
        memmove((void *)row_address[0], (void *)row_address[scrolled], (rows - scrolled) * cell_height * stride);
        drawn_row -= scrolled;
    }
    scrolled = 0;
    if (drawn_row >= 0 && drawn_row < rows) mark(drawn_row, drawn_column);
    for (long r = 0; r < rows; r++) {
        if (!row_dirty[r]) continue;
        row_dirty[r] = 0;
        char *d = dirty[r];
        for (long c = 0; c < columns; c++) {
            if (!d[c]) continue;
            d[c] = 0;
            draw_cell(r, c, reverse[r][c]);
        }
    }
    /* The cursor is drawn last, over its cell, with that cell's own reverse attribute flipped. */
    drawn_row = -1;
    if (cursor_shown) {
        drawn_row = cursor_row;
        drawn_column = shown_column;
        draw_cell(drawn_row, drawn_column, !reverse[drawn_row][drawn_column]);
    }
    show_frame();
}
