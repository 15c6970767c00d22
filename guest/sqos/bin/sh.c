/* sh: sqos's command shell.

   Reads command lines from the console (with line editing, history and
   file name completion when the console is interactive) or from a script
   (standard input, or the file named by its argument), and runs them:
   words with quotes and escapes, $? for the last status, # comments,
   pipelines, redirections, background jobs and a few built-ins.

   Built with -DSH_TEST it also takes --parse (prints how each line of its
   input parses) and --edit PATH... (feeds its input to the line editor as
   keys, completing from the listed paths), for tests without the kernel. */
#include <errno.h>
#include <machine.h>
#include <sqos.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_STAGES 16
#define MAX_WORDS 64
#define MAX_JOBS 32
#define HISTORY_SIZE 128
#define EDIT_MAX 1024

static long last_status;
static int interactive;

/* ---- Parsing. */

struct stage {
    char *argv[MAX_WORDS + 1];
    long argc;
    char *in;  /* < FILE */
    char *out; /* > FILE or >> FILE */
    int append;
};

struct pipeline {
    struct stage stages[MAX_STAGES];
    long count;
    int background;
    const char *text; /* the pipeline's source, for job lists */
    long text_length;
};

enum { PARSE_ERROR = -1, PARSE_END = 0, PARSE_OK = 1 };

struct parser {
    const char *pos;
    char *pool;          /* where the next word's bytes go */
    char status_text[24]; /* what $? gives */
};

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static int is_special(char c) { return c == ';' || c == '|' || c == '&' || c == '<' || c == '>'; }

static int syntax_error(const char *near) {
    fprintf(stderr, "sh: syntax error near %s\n", near);
    return PARSE_ERROR;
}

/* What a syntax error at s names: its operator, or the end of the line. */
static const char *token_at(const char *s) {
    if (s[0] == '>' && s[1] == '>') return ">>";
    switch (*s) {
    case ';': return ";";
    case '|': return "|";
    case '&': return "&";
    case '<': return "<";
    case '>': return ">";
    }
    return "newline";
}

static void skip_blanks(struct parser *p) {
    while (is_blank(*p->pos)) p->pos++;
}

/* The word at p->pos, its quotes and escapes resolved, into the pool: 1
   with *word set, 0 when none starts here, PARSE_ERROR after telling of an
   unterminated quote. */
static int read_word(struct parser *p, char **word) {
    const char *s = p->pos;
    char *w = p->pool;
    if (!*s || is_blank(*s) || is_special(*s)) return 0;
    while (*s && !is_blank(*s) && !is_special(*s)) {
        char quote = 0;
        if (*s == '\\') {
            *w++ = s[1] ? s[1] : '\\';
            s += s[1] ? 2 : 1;
        } else if (*s == '$' && s[1] == '?') {
            for (const char *t = p->status_text; *t; t++) *w++ = *t;
            s += 2;
        } else if (*s == '\'' || *s == '"') {
            quote = *s++;
        } else {
            *w++ = *s++;
        }
        while (quote) {
            if (!*s) {
                fprintf(stderr, "sh: syntax error: unterminated quote\n");
                return PARSE_ERROR;
            }
            if (*s == quote) {
                quote = 0;
                s++;
            } else if (quote == '"' && *s == '\\' && (s[1] == '"' || s[1] == '\\' || s[1] == '$')) {
                *w++ = s[1];
                s += 2;
            } else if (quote == '"' && *s == '$' && s[1] == '?') {
                for (const char *t = p->status_text; *t; t++) *w++ = *t;
                s += 2;
            } else {
                *w++ = *s++;
            }
        }
    }
    *w++ = 0;
    *word = p->pool;
    p->pool = w;
    p->pos = s;
    return 1;
}

/* The next pipeline of the line at p->pos, up to its ';' or '&' or the
   end: PARSE_OK with *pl filled, PARSE_END when only blanks and a comment
   are left, PARSE_ERROR after telling of a syntax error. */
static int parse_pipeline(struct parser *p, struct pipeline *pl) {
    memset(pl, 0, sizeof *pl);
    skip_blanks(p);
    if (*p->pos == 0 || *p->pos == '#') return PARSE_END;
    pl->text = p->pos;
    pl->count = 1;
    struct stage *st = &pl->stages[0];
    for (;;) {
        skip_blanks(p);
        char c = *p->pos;
        int empty = st->argc == 0 && !st->in && !st->out;
        if (c == 0 || c == '#' || c == ';' || c == '&') {
            if (empty) return syntax_error(pl->count > 1 ? "|" : token_at(p->pos));
            pl->text_length = p->pos - pl->text;
            while (pl->text_length > 0 && is_blank(pl->text[pl->text_length - 1])) pl->text_length--;
            pl->background = c == '&';
            p->pos += c == '#' ? (long)strlen(p->pos) : c != 0;
            return PARSE_OK;
        }
        if (c == '|') {
            if (empty) return syntax_error("|");
            if (pl->count == MAX_STAGES) {
                fprintf(stderr, "sh: too many commands in a pipeline\n");
                return PARSE_ERROR;
            }
            st = &pl->stages[pl->count++];
            p->pos++;
            continue;
        }
        char *word;
        int r;
        if (c == '<' || c == '>') {
            int append = c == '>' && p->pos[1] == '>';
            p->pos += append ? 2 : 1;
            skip_blanks(p);
            r = read_word(p, &word);
            if (r == 0) return syntax_error(token_at(p->pos));
            if (r < 0) return PARSE_ERROR;
            if (c == '<') {
                st->in = word;
            } else {
                st->out = word;
                st->append = append;
            }
            continue;
        }
        r = read_word(p, &word);
        if (r < 0) return PARSE_ERROR;
        if (st->argc == MAX_WORDS) {
            fprintf(stderr, "sh: too many words in a command\n");
            return PARSE_ERROR;
        }
        st->argv[st->argc++] = word;
    }
}

/* ---- Output to standard output or a handle (a built-in's redirection). */

static void write_handle(long handle, const char *s) {
    if (handle == 1) {
        fputs(s, stdout);
    } else {
        long n = (long)strlen(s);
        while (n > 0) {
            long done = sqos_write(handle, s, n);
            if (done <= 0) return;
            s += done;
            n -= done;
        }
    }
}

static void print_handle(long handle, const char *format, ...) {
    char text[SQOS_PATH_MAX + 64];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    write_handle(handle, text);
}

/* ---- Directories, for completion and help. */

#ifdef SH_TEST
/* The test build's file system: the paths --edit lists (a directory with a
   '/' at its end), the current directory /home. */
static char **test_paths;
static long test_path_count;

static int read_directory(const char *path, long *cursor, struct sqos_dirent *entry) {
    char dir[SQOS_PATH_MAX];
    if (path[0] == '/') snprintf(dir, sizeof dir, "%s", path);
    else snprintf(dir, sizeof dir, "/home/%s", strcmp(path, ".") ? path : "");
    long n = (long)strlen(dir);
    if (n == 0 || dir[n - 1] != '/') dir[n++] = '/', dir[n] = 0;
    while (*cursor < test_path_count) {
        const char *t = test_paths[(*cursor)++];
        if (strncmp(t, dir, n)) continue;
        const char *name = t + n;
        const char *slash = strchr(name, '/');
        long length = slash ? slash - name : (long)strlen(name);
        if (length == 0 || length > SQOS_NAME_MAX || (slash && slash[1])) continue;
        memcpy(entry->name, name, length);
        entry->name[length] = 0;
        entry->kind = slash ? SQOS_DIRECTORY : SQOS_FILE;
        return 1;
    }
    return 0;
}
#else
static int read_directory(const char *path, long *cursor, struct sqos_dirent *entry) {
    return sqos_readdir(path, cursor, entry);
}
#endif

/* Names gathered from a directory, sorted. */
#define NAMES_MAX 256
struct names {
    char pool[8192];
    long used;
    char *name[NAMES_MAX];
    int directory[NAMES_MAX];
    long count;
};
static struct names listing; /* completion's candidates, help's programs */

/* The entries of directory path whose names start with prefix (names
   starting with '.' only when the prefix does). */
static void gather(struct names *n, const char *path, const char *prefix) {
    long cursor = 0, prefix_length = (long)strlen(prefix);
    struct sqos_dirent entry;
    n->used = n->count = 0;
    while (n->count < NAMES_MAX && read_directory(path, &cursor, &entry) > 0) {
        if (strncmp(entry.name, prefix, prefix_length)) continue;
        if (prefix[0] != '.' && entry.name[0] == '.') continue;
        long length = (long)strlen(entry.name) + 1;
        if (n->used + length > (long)sizeof n->pool) break;
        char *s = n->pool + n->used;
        memcpy(s, entry.name, length);
        n->used += length;
        long i = n->count++;
        while (i > 0 && strcmp(n->name[i - 1], s) > 0) {
            n->name[i] = n->name[i - 1];
            n->directory[i] = n->directory[i - 1];
            i--;
        }
        n->name[i] = s;
        n->directory[i] = entry.kind == SQOS_DIRECTORY;
    }
}

/* The names in columns down then across a screen of the given width, to handle. */
static void print_columns(struct names *n, long columns, long handle) {
    long width = 0;
    for (long i = 0; i < n->count; i++) {
        long length = (long)strlen(n->name[i]) + n->directory[i];
        if (length > width) width = length;
    }
    width += 2;
    long per_row = columns / width;
    if (per_row < 1) per_row = 1;
    long rows = (n->count + per_row - 1) / per_row;
    char line[256];
    for (long r = 0; r < rows; r++) {
        long used = 0;
        for (long i = r; i < n->count; i += rows) {
            long length = snprintf(line + used, sizeof line - used, "%s%s", n->name[i], n->directory[i] ? "/" : "");
            if (used + length >= (long)sizeof line - 2) break;
            used += length;
            if (i + rows < n->count)
                while (length++ < width) line[used++] = ' ';
        }
        line[used++] = '\n';
        line[used] = 0;
        write_handle(handle, line);
    }
}

/* ---- The line editor. */

static char *history[HISTORY_SIZE];
static long history_count;

static void remember(const char *line) {
    const char *s = line;
    while (is_blank(*s)) s++;
    if (!*s || (history_count > 0 && !strcmp(history[history_count - 1], line))) return;
    if (history_count == HISTORY_SIZE) {
        free(history[0]);
        memmove(history, history + 1, (HISTORY_SIZE - 1) * sizeof history[0]);
        history_count--;
    }
    char *copy = malloc(strlen(line) + 1);
    if (!copy) return;
    strcpy(copy, line);
    history[history_count++] = copy;
}

enum { EDIT_MORE, EDIT_DONE, EDIT_CANCEL, EDIT_EOF };

struct editor {
    char text[EDIT_MAX + 1];
    long length, cursor;
    long scroll;  /* the first byte shown when the line is wider than the screen */
    const char *prompt;
    long prompt_length;
    long columns;
    int escape;        /* 1 after ESC, 2 inside ESC [, 3 past its first number */
    long escape_number;
    int tabs;          /* Tabs in a row */
    long browse;       /* the history entry shown; history_count for the new line */
    char saved[EDIT_MAX + 1]; /* the new line while the history is shown */
};

static void editor_start(struct editor *e, const char *prompt, long columns) {
    e->length = e->cursor = e->scroll = 0;
    e->text[0] = 0;
    e->prompt = prompt;
    e->prompt_length = (long)strlen(prompt);
    e->columns = columns > 0 ? columns : 80;
    e->escape = 0;
    e->tabs = 0;
    e->browse = history_count;
}

/* The prompt and the line from the start of the screen row, the cursor
   in place. A line too wide for the row scrolls sideways. */
static void redraw(struct editor *e) {
    long room = e->columns - 1 - e->prompt_length;
    if (room < 8) room = 8;
    if (e->length <= room) {
        e->scroll = 0;
    } else {
        if (e->cursor < e->scroll) e->scroll = e->cursor;
        if (e->cursor > e->scroll + room) e->scroll = e->cursor - room;
        if (e->scroll > e->length - room) e->scroll = e->length - room;
    }
    long shown = e->length - e->scroll;
    if (shown > room) shown = room;
    printf("\r%s%.*s\033[K", e->prompt, (int)shown, e->text + e->scroll);
    long back = e->scroll + shown - e->cursor;
    if (back > 0) printf("\033[%ldD", back);
}

static void insert(struct editor *e, const char *s, long n) {
    if (n > EDIT_MAX - e->length) n = EDIT_MAX - e->length;
    memmove(e->text + e->cursor + n, e->text + e->cursor, e->length - e->cursor + 1);
    memcpy(e->text + e->cursor, s, n);
    e->length += n;
    e->cursor += n;
}

static void delete_at(struct editor *e, long at) {
    memmove(e->text + at, e->text + at + 1, e->length - at);
    e->length--;
}

static void show_entry(struct editor *e, const char *s) {
    long n = (long)strlen(s);
    if (n > EDIT_MAX) n = EDIT_MAX;
    memcpy(e->text, s, n);
    e->text[n] = 0;
    e->length = e->cursor = n;
}

/* A name as a word: blanks, quotes and operators escaped. */
static long escape_name(const char *name, char *out) {
    long n = 0;
    for (; *name; name++) {
        if (is_blank(*name) || is_special(*name) || strchr("'\"\\$#", *name)) out[n++] = '\\';
        out[n++] = *name;
    }
    return n;
}

/* Tab: completes the word before the cursor. The first word of a command
   is a program of /bin unless it holds a '/'; other words are paths. */
static void complete(struct editor *e) {
    long start = 0;
    int command = 1, redirection = 0;
    for (long i = 0; i < e->cursor; i++) {
        char c = e->text[i];
        if (c == '\\' && i + 1 < e->cursor) {
            i++;
            continue;
        }
        if (!is_blank(c) && !is_special(c)) continue;
        if (i > start) {
            if (redirection) redirection = 0;
            else command = 0;
        }
        if (c == ';' || c == '|' || c == '&') command = 1, redirection = 0;
        if (c == '<' || c == '>') redirection = 1;
        start = i + 1;
    }
    char word[EDIT_MAX + 1];
    long n = 0;
    for (long i = start; i < e->cursor; i++) {
        if (e->text[i] == '\\' && i + 1 < e->cursor) i++;
        word[n++] = e->text[i];
    }
    word[n] = 0;
    char *slash = strrchr(word, '/');
    const char *prefix = slash ? slash + 1 : word;
    char dir[EDIT_MAX + 1];
    if (command && !redirection && !slash) {
        strcpy(dir, "/bin");
    } else if (!slash) {
        strcpy(dir, ".");
    } else {
        memcpy(dir, word, slash - word + 1);
        dir[slash - word + (slash == word)] = 0;
    }
    struct names *found = &listing;
    gather(found, dir, prefix);
    if (found->count == 0) return;
    long have = (long)strlen(prefix);
    long common = (long)strlen(found->name[0]);
    for (long i = 1; i < found->count; i++) {
        long k = 0;
        while (k < common && found->name[i][k] == found->name[0][k]) k++;
        common = k;
    }
    char add[2 * SQOS_NAME_MAX + 2];
    if (common > have || found->count == 1) {
        char rest[SQOS_NAME_MAX + 1];
        memcpy(rest, found->name[0] + have, common - have);
        rest[common - have] = 0;
        long length = escape_name(rest, add);
        if (found->count == 1) add[length++] = found->directory[0] ? '/' : ' ';
        insert(e, add, length);
    } else if (e->tabs >= 2) {
        putchar('\n');
        print_columns(found, e->columns, 1);
    }
}

/* Takes one byte from the keyboard: EDIT_DONE when Return ends the line,
   EDIT_CANCEL for Ctrl-C, EDIT_EOF for Ctrl-D on an empty line, else
   EDIT_MORE. The screen is brought up to date. */
static int editor_key(struct editor *e, int c) {
    c &= 255;
    if (e->escape == 1 && c == 27) {
        /* Escape twice completes as Tab does: the window's keyboard gives
           Tab the space bar's code. */
        e->escape = 0;
        c = '\t';
    }
    if (c != 27 || e->escape) e->tabs = c == '\t' && !e->escape ? e->tabs + 1 : 0;
    if (e->escape == 1) {
        if (c == '[') {
            e->escape = 2;
            e->escape_number = 0;
            return EDIT_MORE;
        }
        e->escape = 0;  /* Escape alone: the byte after it is a key of its own */
    } else if (e->escape >= 2) {
        /* ESC [ N ; M X: the key is X (with N for ~); M, a modifier, is ignored */
        if (c >= '0' && c <= '9') {
            if (e->escape == 2) e->escape_number = e->escape_number * 10 + (c - '0');
            return EDIT_MORE;
        }
        if (c == ';') {
            e->escape = 3;
            return EDIT_MORE;
        }
        e->escape = 0;
        if (c == 'A' && e->browse > 0) {
            if (e->browse == history_count) strcpy(e->saved, e->text);
            show_entry(e, history[--e->browse]);
        } else if (c == 'B' && e->browse < history_count) {
            e->browse++;
            show_entry(e, e->browse == history_count ? e->saved : history[e->browse]);
        } else if (c == 'C' && e->cursor < e->length) {
            e->cursor++;
        } else if (c == 'D' && e->cursor > 0) {
            e->cursor--;
        } else if (c == 'H') {
            e->cursor = 0;
        } else if (c == 'F') {
            e->cursor = e->length;
        } else if (c == '~' && e->escape_number == 3 && e->cursor < e->length) {
            delete_at(e, e->cursor);
        }
        redraw(e);
        return EDIT_MORE;
    }
    if (c == '\r' || c == '\n') {
        putchar('\n');
        return EDIT_DONE;
    }
    if (c == 3) {
        printf("^C\n");
        return EDIT_CANCEL;
    }
    if (c == 4) {
        if (e->length > 0) return EDIT_MORE;
        putchar('\n');
        return EDIT_EOF;
    }
    if (c == 27) {
        e->escape = 1;
        return EDIT_MORE;
    }
    if (c == 127 || c == 8) {
        if (e->cursor > 0) delete_at(e, --e->cursor);
    } else if (c == '\t') {
        complete(e);
    } else if (c >= 32 && c < 127) {
        char byte = (char)c;
        insert(e, &byte, 1);
    } else {
        return EDIT_MORE;
    }
    redraw(e);
    return EDIT_MORE;
}

/* ---- Background jobs. */

struct job {
    long number; /* 0: a free slot */
    long pids[MAX_STAGES]; /* 0 once ended */
    long count;
    long running;
    long status; /* the last stage's */
    char *command;
};
static struct job jobs[MAX_JOBS];

/* Records that stage k of job j ended with status. */
static void job_ended(struct job *j, long k, long status) {
    j->pids[k] = 0;
    j->running--;
    if (k == j->count - 1) j->status = status;
}

/* Collects the jobs' ended processes without waiting. */
static void poll_jobs(void) {
    for (long i = 0; i < MAX_JOBS; i++) {
        struct job *j = &jobs[i];
        for (long k = 0; j->number && k < j->count; k++) {
            long status = 0;
            if (j->pids[k] && sqos_wait_nohang(j->pids[k], &status) != 0) job_ended(j, k, status);
        }
    }
}

/* Tells of the jobs that have ended since the last report, and frees them. */
static void report_jobs(void) {
    poll_jobs();
    for (long i = 0; i < MAX_JOBS; i++) {
        struct job *j = &jobs[i];
        if (!j->number || j->running > 0) continue;
        if (j->status == 0) printf("[%ld] Done  %s\n", j->number, j->command);
        else printf("[%ld] Exit %ld  %s\n", j->number, j->status, j->command);
        free(j->command);
        j->number = 0;
    }
    fflush(stdout);
}

/* Keeps the pipeline's processes as a job and tells its number and last pid. */
static void add_job(struct pipeline *pl, long *pids) {
    struct job *j = 0;
    long number = 1;
    for (long i = 0; i < MAX_JOBS; i++) {
        if (!jobs[i].number && !j) j = &jobs[i];
        if (jobs[i].number >= number) number = jobs[i].number + 1;
    }
    long last = 0;
    for (long k = 0; k < pl->count; k++)
        if (pids[k] > 0) last = pids[k];
    if (!j || !last) {
        if (last) fprintf(stderr, "sh: too many jobs; %ld is not kept\n", last);
        return;
    }
    j->command = malloc(pl->text_length + 1);
    if (!j->command) return;
    memcpy(j->command, pl->text, pl->text_length);
    j->command[pl->text_length] = 0;
    j->number = number;
    j->count = pl->count;
    j->running = 0;
    j->status = 0;
    for (long k = 0; k < pl->count; k++) {
        j->pids[k] = pids[k] > 0 ? pids[k] : 0;
        if (j->pids[k]) j->running++;
    }
    printf("[%ld] %ld\n", number, last);
}

/* ---- Built-ins: each takes its words and its output handle and gives
   its status. */

static void leave(long status);

static long builtin_cd(long argc, char **argv, long out) {
    (void)out;
    const char *dir = argc > 1 ? argv[1] : "/home";
    int r = sqos_chdir(dir);
    if (r < 0) {
        fprintf(stderr, "sh: cd: %s: %s\n", dir, strerror(-r));
        return 1;
    }
    return 0;
}

static long builtin_pwd(long argc, char **argv, long out) {
    (void)argc, (void)argv;
    char cwd[SQOS_PATH_MAX];
    int r = sqos_getcwd(cwd, sizeof cwd);
    if (r < 0) {
        fprintf(stderr, "sh: pwd: %s\n", strerror(-r));
        return 1;
    }
    print_handle(out, "%s\n", cwd);
    return 0;
}

static long builtin_exit(long argc, char **argv, long out) {
    (void)out;
    long status = last_status;
    if (argc > 1) {
        char *end;
        status = strtol(argv[1], &end, 10);
        if (!*argv[1] || *end) {
            fprintf(stderr, "sh: exit: %s: a number is needed\n", argv[1]);
            status = 2;
        }
    }
    leave(status);
    return status;
}

static long builtin_jobs(long argc, char **argv, long out) {
    (void)argc, (void)argv;
    poll_jobs();
    for (long i = 0; i < MAX_JOBS; i++)
        if (jobs[i].number && jobs[i].running > 0)
            print_handle(out, "[%ld]  Running  %s\n", jobs[i].number, jobs[i].command);
    return 0;
}

/* Waits for the job's processes that are still running: the last one's status. */
static long wait_job(struct job *j) {
    for (long k = 0; k < j->count; k++) {
        long status = 0;
        if (j->pids[k] && sqos_wait(j->pids[k], &status) != 0) job_ended(j, k, status);
    }
    return j->status;
}

static long builtin_wait(long argc, char **argv, long out) {
    (void)out;
    if (argc < 2) {
        for (long i = 0; i < MAX_JOBS; i++)
            if (jobs[i].number) wait_job(&jobs[i]);
        return 0;
    }
    long status = 0;
    for (long a = 1; a < argc; a++) {
        char *end;
        int by_job = argv[a][0] == '%';
        long id = strtol(argv[a] + by_job, &end, 10);
        struct job *j = 0;
        long stage = -1;
        if (!*end && end != argv[a] + by_job) {
            for (long i = 0; i < MAX_JOBS && !j; i++) {
                if (!jobs[i].number) continue;
                if (by_job && jobs[i].number == id) j = &jobs[i];
                for (long k = 0; !by_job && k < jobs[i].count; k++)
                    if (jobs[i].pids[k] == id) j = &jobs[i], stage = k;
            }
        }
        if (!j) {
            fprintf(stderr, "sh: wait: %s: no such job\n", argv[a]);
            status = 127;
        } else if (stage < 0) {
            status = wait_job(j);
        } else {
            status = 0;
            if (sqos_wait(id, &status) != 0) job_ended(j, stage, status);
        }
    }
    return status;
}

static long builtin_help(long argc, char **argv, long out);

struct builtin {
    const char *name;
    long (*run)(long argc, char **argv, long out);
    const char *summary;
};
static const struct builtin builtins[] = {
    {"cd", builtin_cd, "cd [DIR]        change the current directory (to /home without DIR)"},
    {"pwd", builtin_pwd, "pwd             print the current directory"},
    {"exit", builtin_exit, "exit [N]        end the shell with status N (else the last status)"},
    {"jobs", builtin_jobs, "jobs            list the background jobs still running"},
    {"wait", builtin_wait, "wait [PID|%N]   wait for a background process or job (all without one)"},
    {"help", builtin_help, "help            this text"},
};
#define BUILTIN_COUNT (long)(sizeof builtins / sizeof builtins[0])

static long builtin_help(long argc, char **argv, long out) {
    (void)argc, (void)argv;
    write_handle(out, "Built-in commands:\n");
    for (long i = 0; i < BUILTIN_COUNT; i++) print_handle(out, "  %s\n", builtins[i].summary);
    write_handle(out, "Syntax: words separated by blanks; 'literal', \"with \\\" \\\\ and $?\", \\c; # comment\n"
                      "  CMD ; CMD   CMD | CMD   CMD < IN > OUT (>> appends)   CMD & (background)\n"
                      "Keys: arrows, Home, End, Backspace, Delete; Up and Down for history;\n"
                      "  Tab (in the window: Escape twice) completes a file name; Ctrl-C stops a program\n");
    gather(&listing, "/bin", "");
    if (listing.count == 0) return 0;
    write_handle(out, "Programs in /bin:\n");
    struct sqos_console info;
    long columns = sqos_console(-1, &info) >= 0 && info.columns > 0 ? info.columns : 80;
    print_columns(&listing, columns, out);
    return 0;
}

static const struct builtin *find_builtin(const char *name) {
    for (long i = 0; i < BUILTIN_COUNT; i++)
        if (!strcmp(builtins[i].name, name)) return &builtins[i];
    return 0;
}

/* ---- Running pipelines. */

static void close_handle(long handle) {
    if (handle > 2) sqos_close(handle);
}

/* Runs stage i of the pipeline: its redirections opened, a program
   spawned (*pid) or a built-in run (*status), and the shell's handles for
   it closed. pipes[k] joins stage k to stage k + 1. */
static void run_stage(struct pipeline *pl, long i, long pipes[][2], long *pid, long *status) {
    struct stage *st = &pl->stages[i];
    long in = i > 0 ? pipes[i - 1][0] : 0;
    long out = i < pl->count - 1 ? pipes[i][1] : 1;
    long in_file = -1, out_file = -1;
    *pid = 0;
    *status = 0;
    if (st->in) {
        in_file = in = sqos_open(st->in, console_open_read);
        if (in < 0) {
            fprintf(stderr, "sh: %s: %s\n", st->in, strerror((int)-in));
            *status = 1;
        }
    }
    if (!*status && st->out) {
        long flags = console_open_write | console_open_create;
        flags |= st->append ? console_open_append : console_open_truncate;
        out_file = out = sqos_open(st->out, flags);
        if (out < 0) {
            fprintf(stderr, "sh: %s: %s\n", st->out, strerror((int)-out));
            *status = 1;
        }
    }
    if (!*status && st->argc > 0) {
        const struct builtin *b = find_builtin(st->argv[0]);
        if (b) {
            *status = b->run(st->argc, st->argv, out);
        } else {
            st->argv[st->argc] = 0;
            fflush(stdout);
            long r = sqos_spawn(st->argv[0], st->argv, in, out, pl->background ? SQOS_BACKGROUND : 0);
            if (r >= 0) {
                *pid = r;
            } else if (r == -ENOENT) {
                fprintf(stderr, "sh: %s: command not found\n", st->argv[0]);
                *status = 127;
            } else {
                fprintf(stderr, "sh: %s: %s\n", st->argv[0], strerror((int)-r));
                *status = 126;
            }
        }
    }
    fflush(stdout);
    close_handle(in_file);
    close_handle(out_file);
    if (i > 0) close_handle(pipes[i - 1][0]);
    if (i < pl->count - 1) close_handle(pipes[i][1]);
}

/* Runs the pipeline and, unless it goes to the background, waits for it:
   $? is its last stage's status. Programs are spawned first, then the
   built-ins run in the shell, writing into pipes whose readers are
   already there. */
static void run_pipeline(struct pipeline *pl) {
    long pipes[MAX_STAGES][2];
    long pids[MAX_STAGES], statuses[MAX_STAGES];
    for (long i = 0; i < pl->count - 1; i++) {
        int r = sqos_pipe(pipes[i]);
        if (r < 0) {
            fprintf(stderr, "sh: pipe: %s\n", strerror(-r));
            while (i-- > 0) close_handle(pipes[i][0]), close_handle(pipes[i][1]);
            last_status = 1;
            return;
        }
    }
    for (int pass = 0; pass < 2; pass++) {
        for (long i = 0; i < pl->count; i++) {
            struct stage *st = &pl->stages[i];
            int in_shell = st->argc == 0 || find_builtin(st->argv[0]) != 0;
            if (in_shell == pass) run_stage(pl, i, pipes, &pids[i], &statuses[i]);
        }
    }
    if (pl->background) {
        add_job(pl, pids);
        last_status = 0;
        return;
    }
    int interrupted = 0;
    for (long i = 0; i < pl->count; i++) {
        if (pids[i] <= 0) continue;
        long status = 0;
        if (sqos_wait(pids[i], &status) < 0) continue;
        statuses[i] = status;
        if (status == SQOS_STATUS_CRASHED) fprintf(stderr, "Segmentation fault\n");
        else if (status == SQOS_STATUS_KILLED) fprintf(stderr, "Killed\n");
        else if (status == SQOS_STATUS_INTERRUPTED) interrupted = 1;
    }
    if (interrupted) fputc('\n', stderr);
    last_status = statuses[pl->count - 1];
}

/* Runs a command line: nothing at all when it has a syntax error
   (status 2). Each pipeline sees the $? its predecessors left. */
static void run_line(const char *line) {
    char *pool = malloc(strlen(line) * 11 + 16);
    if (!pool) {
        fprintf(stderr, "sh: %s\n", strerror(ENOMEM));
        last_status = 1;
        return;
    }
    static struct pipeline pl;
    struct parser p;
    p.pos = line;
    snprintf(p.status_text, sizeof p.status_text, "%ld", last_status);
    int r;
    do {
        p.pool = pool;
        r = parse_pipeline(&p, &pl);
    } while (r == PARSE_OK);
    if (r == PARSE_ERROR) {
        last_status = 2;
    } else {
        p.pos = line;
        for (;;) {
            p.pool = pool;
            snprintf(p.status_text, sizeof p.status_text, "%ld", last_status);
            if (parse_pipeline(&p, &pl) != PARSE_OK) break;
            run_pipeline(&pl);
        }
    }
    free(pool);
    fflush(stdout);
}

/* ---- Reading lines. */

/* The next line of a script without its newline, in a buffer that the
   next call reuses; NULL at the end of the input. */
static char *read_script_line(FILE *input) {
    static char *line;
    static long size;
    long length = 0;
    for (;;) {
        if (size - length < 256) {
            char *bigger = realloc(line, size + 1024);
            if (!bigger) return 0;
            line = bigger;
            size += 1024;
        }
        if (!fgets(line + length, (int)(size - length), input)) return length > 0 ? line : 0;
        length += (long)strlen(line + length);
        if (length > 0 && line[length - 1] == '\n') {
            line[length - 1] = 0;
            return line;
        }
    }
}

/* A line typed at the console in raw mode, edited; NULL for Ctrl-D on an
   empty line or the end of the input. */
static char *read_console_line(void) {
    static struct editor e;
    static char prompt[SQOS_PATH_MAX + 4];
    struct sqos_console info;
    sqos_console(SQOS_CONSOLE_RAW, &info);
    for (;;) {
        if (sqos_getcwd(prompt, SQOS_PATH_MAX) < 0) strcpy(prompt, "?");
        strcat(prompt, "$ ");
        editor_start(&e, prompt, info.columns);
        redraw(&e);
        int r;
        do {
            int c = getchar();
            r = c == EOF ? EDIT_EOF : editor_key(&e, c);
        } while (r == EDIT_MORE);
        if (r == EDIT_CANCEL) {
            last_status = SQOS_STATUS_INTERRUPTED;
            continue;
        }
        sqos_console(SQOS_CONSOLE_LINE, 0);
        if (r == EDIT_EOF) return 0;
        remember(e.text);
        return e.text;
    }
}

/* Ends the shell with status, the console in line mode again. */
static void leave(long status) {
    fflush(stdout);
    if (interactive) sqos_console(SQOS_CONSOLE_LINE, 0);
    exit((int)status);
}

#ifdef SH_TEST
/* --parse: each line of standard input as the shell parses it, with $?
   at 3: a pipeline a line, its stages' words in [], redirections after
   them, '|' between stages and '&' after one in the background. */
static int parse_test(void) {
    char *line;
    while ((line = read_script_line(stdin)) != 0) {
        char *pool = malloc(strlen(line) * 11 + 16);
        static struct pipeline pl;
        struct parser p;
        p.pos = line;
        strcpy(p.status_text, "3");
        printf("%s\n", line);
        int r;
        for (;;) {
            p.pool = pool;
            r = parse_pipeline(&p, &pl);
            if (r != PARSE_OK) break;
            printf("  ");
            for (long i = 0; i < pl.count; i++) {
                struct stage *st = &pl.stages[i];
                if (i > 0) printf(" | ");
                for (long k = 0; k < st->argc; k++) printf("%s[%s]", k ? " " : "", st->argv[k]);
                if (st->in) printf(" <%s", st->in);
                if (st->out) printf(" %s%s", st->append ? ">>" : ">", st->out);
            }
            printf("%s  {%.*s}\n", pl.background ? " &" : "", (int)pl.text_length, pl.text);
        }
        if (r == PARSE_END) printf("  end\n");
        free(pool);
    }
    return 0;
}

/* --edit PATH...: standard input's bytes as keys to the line editor (a
   screen 30 columns wide, the prompt "$ "); each line it gives is printed
   as "=> [LINE]". Completion sees the listed paths. */
static int edit_test(long count, char **paths) {
    static struct editor e;
    test_paths = paths;
    test_path_count = count;
    editor_start(&e, "$ ", 30);
    int c;
    while ((c = getchar()) != EOF) {
        int r = editor_key(&e, c);
        if (r == EDIT_MORE) continue;
        if (r == EDIT_DONE) {
            printf("=> [%s]\n", e.text);
            remember(e.text);
        } else {
            printf("=> %s\n", r == EDIT_EOF ? "end" : "cancel");
        }
        editor_start(&e, "$ ", 30);
    }
    return 0;
}
#endif

int main(int argc, char **argv) {
#ifdef SH_TEST
    setvbuf(stdout, 0, _IONBF, 0); /* in order with the errors */
    if (argc > 1 && !strcmp(argv[1], "--parse")) return parse_test();
    if (argc > 1 && !strcmp(argv[1], "--edit")) return edit_test(argc - 2, argv + 2);
#endif
    FILE *input = stdin;
    if (argc > 1) {
        input = fopen(argv[1], "r");
        if (!input) {
            fprintf(stderr, "sh: %s: %s\n", argv[1], strerror(errno));
            return 127;
        }
    } else {
        struct sqos_console info;
        interactive = sqos_console(-1, &info) >= 0 && info.interactive == 1;
    }
    for (;;) {
        if (interactive) report_jobs();
        char *line = interactive ? read_console_line() : read_script_line(input);
        if (!line) break;
        run_line(line);
        if (!interactive) report_jobs();
    }
    leave(last_status);
    return 0;
}
