/* edit [FILE]: a full-screen text editor on the console.

   Keys: the arrows, Home and End move; Page Up and Page Down move a screen;
   characters insert; Return splits the line; Backspace and Delete join
   lines at their ends. Ctrl-S saves, Ctrl-F searches, Ctrl-K deletes the
   line, Ctrl-Q quits (twice when there are unsaved changes). Escape followed
   by s, f, k or q does the same, for keyboards whose Ctrl letters arrive as
   other keys.

   The console is switched to raw mode and back to line mode on leaving.
   Without a system (under sqrun) the console is a script of key bytes and
   a terminal of 80 x 24, and the mode is left as it is. Each frame is built
   in one buffer and written at once; only screen rows whose text changed
   are sent. Lines do not wrap: the view scrolls both ways to keep the
   cursor visible. */
#include <errno.h>
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- Keys: bytes below 256, and these for the sequences and commands. */
#define KEY_UP 1000
#define KEY_DOWN 1001
#define KEY_RIGHT 1002
#define KEY_LEFT 1003
#define KEY_HOME 1004
#define KEY_END 1005
#define KEY_DELETE 1006
#define KEY_PAGE_UP 1007
#define KEY_PAGE_DOWN 1008
#define KEY_ESCAPE 1009
#define KEY_SAVE 1010
#define KEY_QUIT 1011
#define KEY_FIND 1012
#define KEY_KILL_LINE 1013
#define KEY_RETURN 1014
#define KEY_BACKSPACE 1015
#define KEY_NONE 1016 /* a sequence this editor has no use for */
#define KEY_END_OF_INPUT -1

#define CTRL_F 0x06
#define CTRL_K 0x0B
#define CTRL_Q 0x11
#define CTRL_S 0x13
#define ESC 0x1B

#define TAB_WIDTH 8

/* ---- The text: an array of lines, each a block of its own. */
struct line {
    long length;
    long capacity;
    char text[];
};

struct line **lines;
long line_count, line_room;

struct line *new_line(const char *text, long length) {
    long capacity = length < 16 ? 16 : length;
    struct line *l = malloc(sizeof(struct line) + capacity);
    if (!l) {
        fputs("edit: out of memory\n", stderr);
        exit(1);
    }
    l->length = length;
    l->capacity = capacity;
    memcpy(l->text, text, length);
    return l;
}

/* Room for length bytes in line at. */
void reserve(long at, long length) {
    struct line *l = lines[at];
    if (length <= l->capacity) return;
    long capacity = l->capacity * 2;
    if (capacity < length) capacity = length;
    l = realloc(l, sizeof(struct line) + capacity);
    if (!l) {
        fputs("edit: out of memory\n", stderr);
        exit(1);
    }
    l->capacity = capacity;
    lines[at] = l;
}

/* Puts a new line of text before index at. */
void insert_line(long at, const char *text, long length) {
    if (line_count == line_room) {
        line_room = line_room ? line_room * 2 : 64;
        lines = realloc(lines, line_room * sizeof(struct line *));
        if (!lines) {
            fputs("edit: out of memory\n", stderr);
            exit(1);
        }
    }
    memmove(lines + at + 1, lines + at, (line_count - at) * sizeof(struct line *));
    lines[at] = new_line(text, length);
    ++line_count;
}

void remove_line(long at) {
    free(lines[at]);
    memmove(lines + at, lines + at + 1, (line_count - at - 1) * sizeof(struct line *));
    --line_count;
}

/* ---- The editor's state. */
const char *file_name;
char name_buffer[SQOS_PATH_MAX];
long cursor_x, cursor_y, wanted_x; /* byte in line, line; the column kept across lines */
long row_offset, column_offset;    /* the first line and display column shown */
long modified, quit_armed;
char message[160];
char query[128], last_query[128];

long screen_columns = 80, screen_rows = 24, view_rows = 23;
long interactive, has_system;

void set_message(const char *text) {
    strncpy(message, text, sizeof message - 1);
    message[sizeof message - 1] = 0;
}

/* ---- Reading the file. */

/* Loads name into the buffer; the buffer has at least one line. */
void load(const char *name) {
    FILE *f = fopen(name, "r");
    if (!f) {
        insert_line(0, "", 0);
        set_message(errno == ENOENT ? "New file" : strerror(errno));
        return;
    }
    char chunk[1024];
    char *pending = NULL;
    long pending_length = 0, pending_room = 0;
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        for (size_t k = 0; k < n; ++k) {
            if (chunk[k] == '\n') {
                insert_line(line_count, pending ? pending : "", pending_length);
                pending_length = 0;
                continue;
            }
            if (pending_length == pending_room) {
                pending_room = pending_room ? pending_room * 2 : 256;
                pending = realloc(pending, pending_room);
                if (!pending) {
                    fputs("edit: out of memory\n", stderr);
                    exit(1);
                }
            }
            pending[pending_length++] = chunk[k];
        }
    }
    if (pending_length > 0 || line_count == 0) insert_line(line_count, pending ? pending : "", pending_length);
    free(pending);
    fclose(f);
}

/* Writes the buffer to the file: every line ends in a newline, and a
   buffer of one empty line is an empty file. */
void save(void) {
    FILE *f = fopen(file_name, "w");
    if (!f) {
        snprintf(message, sizeof message, "Cannot write %s: %s", file_name, strerror(errno));
        return;
    }
    long written = 0;
    if (line_count > 1 || lines[0]->length > 0) {
        for (long k = 0; k < line_count; ++k) {
            fwrite(lines[k]->text, 1, lines[k]->length, f);
            fputc('\n', f);
        }
        written = line_count;
    }
    int failed = ferror(f);
    if (fclose(f) != 0) failed = 1;
    if (failed) {
        snprintf(message, sizeof message, "Cannot write %s: %s", file_name, strerror(errno));
        return;
    }
    modified = 0;
    snprintf(message, sizeof message, "Wrote %ld lines", written);
}

/* ---- Input: bytes a read at a time, so that a key's sequence can be told
   from keys typed one after another. */
unsigned char input[256];
long input_length, input_next, input_ended;
int pushed_back = -1;

/* The next byte (waiting for it), or -1 at the end of the input. */
int next_byte(void) {
    if (pushed_back >= 0) {
        int c = pushed_back;
        pushed_back = -1;
        return c;
    }
    if (input_next == input_length) {
        if (input_ended) return -1;
        long n = -ENOSYS;
        if (has_system) n = sqos_read(0, input, sizeof input);
        if (n == -ENOSYS) {
            int c = getchar();
            n = c == EOF ? 0 : 1;
            input[0] = (unsigned char)c;
        }
        input_next = 0;
        input_length = n > 0 ? n : 0;
        if (n <= 0) {
            input_ended = 1;
            return -1;
        }
    }
    return input[input_next++];
}

/* Whether a byte is already here (typed with the one before). */
long byte_waiting(void) { return pushed_back >= 0 || input_next < input_length; }

/* The rest of ESC [ ...: a key, or KEY_NONE. */
int read_sequence(void) {
    long number = 0;
    for (;;) {
        int c = next_byte();
        if (c < 0) return KEY_END_OF_INPUT;
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            continue;
        }
        if (c == ';') continue;
        switch (c) {
        case 'A': return KEY_UP;
        case 'B': return KEY_DOWN;
        case 'C': return KEY_RIGHT;
        case 'D': return KEY_LEFT;
        case 'H': return KEY_HOME;
        case 'F': return KEY_END;
        case '~':
            if (number == 1 || number == 7) return KEY_HOME;
            if (number == 4 || number == 8) return KEY_END;
            if (number == 3) return KEY_DELETE;
            if (number == 5) return KEY_PAGE_UP;
            if (number == 6) return KEY_PAGE_DOWN;
            return KEY_NONE;
        default:
            if (c >= 0x40 && c <= 0x7E) return KEY_NONE;
            /* anything else inside a sequence is skipped */
        }
    }
}

void refresh(void);

/* The next key. In a prompt an Escape typed alone cancels at once when the
   console is a keyboard; otherwise the byte after an Escape tells: '['
   starts a key's sequence, and in the text a letter makes a command. */
int read_key(long in_prompt) {
    int c = next_byte();
    if (c == '\r' || c == '\n') return KEY_RETURN;
    if (c == 0x7F || c == 8) return KEY_BACKSPACE;
    if (c != ESC) return c;
    if (!byte_waiting()) {
        if (in_prompt && interactive) return KEY_ESCAPE;
        if (!in_prompt && interactive) {
            set_message("Escape: s save, f find, k delete line, q quit");
            refresh();
        }
    }
    int d = next_byte();
    if (d < 0) return KEY_ESCAPE;
    if (d == '[') return read_sequence();
    if (d == 'O') { /* the other form of the arrows, Home and End */
        int e = next_byte();
        if (e == 'A') return KEY_UP;
        if (e == 'B') return KEY_DOWN;
        if (e == 'C') return KEY_RIGHT;
        if (e == 'D') return KEY_LEFT;
        if (e == 'H') return KEY_HOME;
        if (e == 'F') return KEY_END;
        return e < 0 ? KEY_END_OF_INPUT : KEY_NONE;
    }
    if (!in_prompt) {
        if (d == 's' || d == 'S') return KEY_SAVE;
        if (d == 'q' || d == 'Q') return KEY_QUIT;
        if (d == 'f' || d == 'F') return KEY_FIND;
        if (d == 'k' || d == 'K') return KEY_KILL_LINE;
    }
    pushed_back = d;
    return KEY_ESCAPE;
}

/* ---- Output: a frame is built here and written at once. */
char *frame;
long frame_length, frame_room;

void put_bytes(const char *s, long n) {
    if (frame_length + n > frame_room) {
        frame_room = (frame_length + n) * 2;
        frame = realloc(frame, frame_room);
        if (!frame) exit(1);
    }
    memcpy(frame + frame_length, s, n);
    frame_length += n;
}

void put_text(const char *s) { put_bytes(s, strlen(s)); }

void put_number(long n) {
    char digits[24];
    long k = sizeof digits;
    do {
        digits[--k] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    put_bytes(digits + k, sizeof digits - k);
}

void move_to(long row, long column) {
    put_text("\x1b[");
    put_number(row + 1);
    put_bytes(";", 1);
    put_number(column + 1);
    put_bytes("H", 1);
}

void write_frame(void) {
    long done = 0;
    if (has_system) {
        while (done < frame_length) {
            long n = sqos_write(1, frame + done, frame_length - done);
            if (n <= 0) break;
            done += n;
        }
    }
    if (done < frame_length) fwrite(frame + done, 1, frame_length - done, stdout);
    fflush(stdout);
    frame_length = 0;
}

/* What each screen row shows now (the status row last), to send only the
   rows that change. */
char **shown;
long *shown_length;
char *row_text;

void allocate_screen(void) {
    shown = malloc(screen_rows * sizeof(char *));
    shown_length = malloc(screen_rows * sizeof(long));
    row_text = malloc(screen_columns + 1);
    if (!shown || !shown_length || !row_text) exit(1);
    for (long r = 0; r < screen_rows; ++r) {
        shown[r] = malloc(screen_columns + 1);
        if (!shown[r]) exit(1);
        shown_length[r] = 0;
    }
}

void free_screen(void) {
    for (long r = 0; r < screen_rows; ++r) free(shown[r]);
    free(shown);
    free(shown_length);
    free(row_text);
}

/* The display column of byte x of line y (tabs stop every TAB_WIDTH). */
long display_column(long y, long x) {
    const char *s = lines[y]->text;
    long column = 0, stop = TAB_WIDTH;
    for (long k = 0; k < x; ++k) {
        if (s[k] == '\t')
            column = stop;
        else
            ++column;
        if (column == stop) stop += TAB_WIDTH;
    }
    return column;
}

/* Line y's columns from column_offset on, into row_text: their count. */
long render_line(long y) {
    const char *s = lines[y]->text;
    long n = lines[y]->length, column = 0, stop = TAB_WIDTH, out = 0;
    long first = column_offset, last = column_offset + screen_columns;
    for (long k = 0; k < n && column < last; ++k) {
        unsigned char c = (unsigned char)s[k];
        long end = c == '\t' ? stop : column + 1;
        if (c < 0x20 || c > 0x7E) c = c == '\t' ? ' ' : '?';
        for (; column < end && column < last; ++column)
            if (column >= first) row_text[out++] = (char)c;
        if (column == stop) stop += TAB_WIDTH;
    }
    return out;
}

/* Sends row r when its text differs from what it shows. */
void update_row(long r, long length, long reverse) {
    if (length == shown_length[r] && memcmp(row_text, shown[r], length) == 0) return;
    move_to(r, 0);
    if (reverse) put_text("\x1b[7m");
    put_bytes(row_text, length);
    if (reverse) put_text("\x1b[0m");
    if (length < screen_columns) put_text("\x1b[K");
    memcpy(shown[r], row_text, length);
    shown_length[r] = length;
}

/* The status row: name, changes, and the message or the prompt on the
   left, line:column on the right; filled out to the width (but the last
   column, where a console may scroll). */
void render_status(const char *prompt, long *prompt_column) {
    char left[400], right[48];
    long width = screen_columns - 1;
    if (prompt) {
        snprintf(left, sizeof left, "%s%s", prompt, query);
        *prompt_column = (long)strlen(left);
    } else {
        snprintf(left, sizeof left, " %s%s%s%s", file_name ? file_name : "[no name]", modified ? " [modified]" : "",
                 message[0] ? " - " : "", message);
    }
    snprintf(right, sizeof right, " %ld:%ld ", cursor_y + 1, cursor_x + 1);
    long l = (long)strlen(left), r = (long)strlen(right);
    if (r > width) r = 0;
    if (l > width - r) l = width - r;
    memset(row_text, ' ', width);
    memcpy(row_text, left, l);
    memcpy(row_text + width - r, right, r);
    update_row(screen_rows - 1, width, 1);
}

/* Scrolls so that the cursor shows. */
void scroll(void) {
    if (cursor_y < row_offset) row_offset = cursor_y;
    if (cursor_y >= row_offset + view_rows) row_offset = cursor_y - view_rows + 1;
    long column = display_column(cursor_y, cursor_x);
    if (column < column_offset) column_offset = column;
    if (column >= column_offset + screen_columns) column_offset = column - screen_columns + 1;
}

/* Sends what changed, with the cursor in the text or after the prompt. */
void draw(const char *prompt) {
    scroll();
    put_text("\x1b[?25l");
    for (long r = 0; r < view_rows; ++r) {
        long y = row_offset + r, length = 0;
        if (y < line_count) {
            length = render_line(y);
        } else {
            row_text[0] = '~';
            length = 1;
        }
        update_row(r, length, 0);
    }
    long prompt_column = 0;
    render_status(prompt, &prompt_column);
    if (prompt)
        move_to(screen_rows - 1, prompt_column < screen_columns - 1 ? prompt_column : screen_columns - 1);
    else
        move_to(cursor_y - row_offset, display_column(cursor_y, cursor_x) - column_offset);
    put_text("\x1b[?25h");
    write_frame();
}

/* Clears the screen; every row then shows nothing. */
void clear_screen(void) {
    put_text("\x1b[0m\x1b[2J\x1b[H");
    for (long r = 0; r < screen_rows; ++r) shown_length[r] = 0;
}

/* Follows the console's size, when it has one. */
void measure_console(void) {
    struct sqos_console info;
    if (sqos_console(-1, &info) < 0) return;
    interactive = info.interactive;
    long columns = info.columns, rows = info.rows;
    if (columns < 20) columns = 20;
    if (rows < 3) rows = 3;
    if (columns == screen_columns && rows == screen_rows) return;
    if (shown) free_screen();
    screen_columns = columns;
    screen_rows = rows;
    view_rows = rows - 1;
    if (shown) {
        allocate_screen();
        clear_screen();
    }
}

const char *active_prompt;

void refresh(void) {
    measure_console();
    draw(active_prompt);
}

/* ---- Editing. */

void insert_char(int c) {
    reserve(cursor_y, lines[cursor_y]->length + 1);
    struct line *l = lines[cursor_y];
    memmove(l->text + cursor_x + 1, l->text + cursor_x, l->length - cursor_x);
    l->text[cursor_x] = (char)c;
    ++l->length;
    ++cursor_x;
    modified = 1;
}

void split_line(void) {
    struct line *l = lines[cursor_y];
    insert_line(cursor_y + 1, l->text + cursor_x, l->length - cursor_x);
    lines[cursor_y]->length = cursor_x;
    ++cursor_y;
    cursor_x = 0;
    modified = 1;
}

/* Appends line y + 1 to line y. */
void join_next(long y) {
    struct line *next = lines[y + 1];
    long at = lines[y]->length;
    reserve(y, at + next->length);
    memcpy(lines[y]->text + at, next->text, next->length);
    lines[y]->length = at + next->length;
    remove_line(y + 1);
    modified = 1;
}

void backspace(void) {
    if (cursor_x > 0) {
        struct line *l = lines[cursor_y];
        memmove(l->text + cursor_x - 1, l->text + cursor_x, l->length - cursor_x);
        --l->length;
        --cursor_x;
        modified = 1;
    } else if (cursor_y > 0) {
        --cursor_y;
        cursor_x = lines[cursor_y]->length;
        join_next(cursor_y);
    }
}

void delete_forward(void) {
    struct line *l = lines[cursor_y];
    if (cursor_x < l->length) {
        memmove(l->text + cursor_x, l->text + cursor_x + 1, l->length - cursor_x - 1);
        --l->length;
        modified = 1;
    } else if (cursor_y + 1 < line_count) {
        join_next(cursor_y);
    }
}

void kill_line(void) {
    if (line_count == 1) {
        lines[0]->length = 0;
    } else {
        remove_line(cursor_y);
        if (cursor_y == line_count) --cursor_y;
    }
    cursor_x = 0;
    modified = 1;
}

/* Moves up or down by count lines, keeping the wanted column. */
void move_lines(long count) {
    cursor_y += count;
    if (cursor_y < 0) cursor_y = 0;
    if (cursor_y >= line_count) cursor_y = line_count - 1;
    cursor_x = wanted_x < lines[cursor_y]->length ? wanted_x : lines[cursor_y]->length;
}

/* Edits query on the status row after label: 1 at Return, 0 at Escape or
   the end of the input. */
long prompt(const char *label) {
    query[0] = 0;
    long n = 0;
    active_prompt = label;
    for (;;) {
        refresh();
        int key = read_key(1);
        if (key == KEY_RETURN) break;
        if (key == KEY_ESCAPE || key == KEY_END_OF_INPUT) {
            active_prompt = NULL;
            return 0;
        }
        if (key == KEY_BACKSPACE) {
            if (n > 0) query[--n] = 0;
        } else if (key >= 0x20 && key < 0x7F && n < (long)sizeof query - 1) {
            query[n++] = (char)key;
            query[n] = 0;
        }
    }
    active_prompt = NULL;
    return 1;
}

/* The first place of text in line y at byte from or after, and before
   limit: its byte, or -1. */
long find_in_line(long y, long from, long limit, const char *text, long length) {
    struct line *l = lines[y];
    if (limit > l->length - length) limit = l->length - length;
    char first = text[0];
    for (long x = from; x <= limit; ++x)
        if (l->text[x] == first && memcmp(l->text + x, text, length) == 0) return x;
    return -1;
}

/* Finds the next place of the query after the cursor, going on from the
   top after the last line. An empty query searches for the last one. */
void find(void) {
    char label[200];
    if (last_query[0])
        snprintf(label, sizeof label, "Search [%s]: ", last_query);
    else
        snprintf(label, sizeof label, "Search: ");
    if (!prompt(label)) {
        set_message("");
        return;
    }
    if (query[0]) strcpy(last_query, query);
    if (!last_query[0]) {
        set_message("");
        return;
    }
    long length = (long)strlen(last_query);
    long x = find_in_line(cursor_y, cursor_x + 1, lines[cursor_y]->length, last_query, length);
    long y = cursor_y, wrapped = 0;
    while (x < 0) {
        if (++y == line_count) {
            y = 0;
            wrapped = 1;
        }
        if (y == cursor_y) {
            /* the current line again, up to the cursor */
            x = find_in_line(y, 0, cursor_x, last_query, length);
            wrapped = 1;
            break;
        }
        x = find_in_line(y, 0, lines[y]->length, last_query, length);
    }
    if (x < 0) {
        snprintf(message, sizeof message, "Not found: %s", last_query);
        return;
    }
    cursor_y = y;
    cursor_x = x;
    wanted_x = x;
    set_message(wrapped ? "Search wrapped" : "");
}

void save_command(void) {
    if (!file_name) {
        if (!prompt("Save as: ") || !query[0]) {
            set_message("Not saved");
            return;
        }
        strcpy(name_buffer, query);
        file_name = name_buffer;
    }
    save();
}

/* Handles one key: 0 when the editor is to end. */
long handle(int key) {
    long was_armed = quit_armed;
    quit_armed = 0;
    set_message("");
    switch (key) {
    case KEY_END_OF_INPUT: return 0;
    case CTRL_Q:
    case KEY_QUIT:
        if (modified && !was_armed) {
            quit_armed = 1;
            set_message("Unsaved changes: Ctrl-Q again quits without saving");
            return 1;
        }
        return 0;
    case CTRL_S:
    case KEY_SAVE: save_command(); return 1;
    case CTRL_F:
    case KEY_FIND: find(); return 1;
    case CTRL_K:
    case KEY_KILL_LINE: kill_line(); break;
    case KEY_UP: move_lines(-1); return 1;
    case KEY_DOWN: move_lines(1); return 1;
    case KEY_PAGE_UP: move_lines(-view_rows); return 1;
    case KEY_PAGE_DOWN: move_lines(view_rows); return 1;
    case KEY_LEFT:
        if (cursor_x > 0) {
            --cursor_x;
        } else if (cursor_y > 0) {
            --cursor_y;
            cursor_x = lines[cursor_y]->length;
        }
        break;
    case KEY_RIGHT:
        if (cursor_x < lines[cursor_y]->length) {
            ++cursor_x;
        } else if (cursor_y + 1 < line_count) {
            ++cursor_y;
            cursor_x = 0;
        }
        break;
    case KEY_HOME: cursor_x = 0; break;
    case KEY_END: cursor_x = lines[cursor_y]->length; break;
    case KEY_RETURN: split_line(); break;
    case KEY_BACKSPACE: backspace(); break;
    case KEY_DELETE: delete_forward(); break;
    default:
        if (key == '\t' || (key >= 0x20 && key < 0x7F) || (key >= 0x80 && key < 0x100)) insert_char(key);
        break;
    }
    wanted_x = cursor_x;
    return 1;
}

int main(int argc, char **argv) {
    if (argc > 2) {
        fputs("usage: edit [FILE]\n", stderr);
        return 2;
    }
    if (argc == 2) {
        file_name = argv[1];
        load(file_name);
    } else {
        insert_line(0, "", 0);
    }
    long raw = sqos_console(SQOS_CONSOLE_RAW, NULL);
    has_system = raw != -ENOSYS;
    measure_console();
    allocate_screen();
    clear_screen();
    fflush(stdout);
    do refresh();
    while (handle(read_key(0)));
    clear_screen();
    write_frame();
    if (raw >= 0) sqos_console(SQOS_CONSOLE_LINE, NULL);
    return 0;
}
