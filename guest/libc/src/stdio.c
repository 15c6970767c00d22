/* Streams: the console's (standard input, output and error) and files,
   which the host keeps (sqrun, in its run directory) and this library
   buffers. Standard output and error share a line buffer handed to the
   console a string at a time (one request per line rather than per byte);
   standard input takes the console's bytes a buffer at a time. A file
   stream's buffer holds either bytes read ahead of the program or bytes it
   wrote that the host has not had yet. */
#include <errno.h>
#include <machine.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void __sq_putchar(long c);
void __sq_write(const char *s);
long __sq_read(char *buffer);
long __sq_host(long kind, long *block);

/* Stream kinds, and what a file stream's buffer holds. */
#define CONSOLE_IN 1
#define CONSOLE_OUT 2
#define FILE_STREAM 3
#define IDLE 0
#define READ_AHEAD 1
#define UNWRITTEN 2

struct __sq_file {
    int kind;
    long handle;              /* the host's, for a file */
    int readable, writable;
    int eof, error;
    int state;
    char *buffer;             /* BUFSIZ bytes, for a file */
    long length, next;        /* bytes in the buffer; the next one to read */
    int pushed;               /* the byte ungetc gave back, or EOF */
    struct __sq_file *later;  /* the next open file */
};
static struct __sq_file streams[3] = {{CONSOLE_IN, 0, 1, 0, 0, 0, IDLE, 0, 0, 0, EOF, 0},
                                      {CONSOLE_OUT, 0, 0, 1, 0, 0, IDLE, 0, 0, 0, EOF, 0},
                                      {CONSOLE_OUT, 0, 0, 1, 0, 0, IDLE, 0, 0, 0, EOF, 0}};
FILE *stdin = &streams[0];
FILE *stdout = &streams[1];
FILE *stderr = &streams[2];
static FILE *open_files;

/* ---- The host's file service. */

static long request[3];

/* A request with its arguments: the host's status (a negative errno value
   when it failed). */
static long host(long kind, long a, long b, long c) {
    request[0] = a;
    request[1] = b;
    request[2] = c;
    return __sq_host(kind, request);
}

/* -1 with errno set for a failed status, else the status. */
static long checked(long status) {
    if (status < 0) {
        errno = (int)-status;
        return -1;
    }
    return status;
}

static int fail(FILE *f, long status) {
    f->error = 1;
    errno = (int)-status;
    return EOF;
}

/* ---- The console. */

static char out_buffer[257];
static long out_length;

static void console_flush(void) {
    if (out_length > 0) {
        out_buffer[out_length] = 0;
        __sq_write(out_buffer);
        out_length = 0;
    }
}

int putchar(int c) {
    char byte = (char)c;
    if (byte == 0) {
        /* A zero byte would end the string: it goes on its own. */
        console_flush();
        __sq_putchar(0);
    } else {
        out_buffer[out_length++] = byte;
        if (out_length == 256 || byte == '\n') console_flush();
    }
    return (unsigned char)byte;
}

int puts(const char *s) {
    while (*s) putchar(*s++);
    putchar('\n');
    return 1;
}

static char in_buffer[console_read_size];
static long in_length, in_next;

int getchar(void) {
    if (streams[0].pushed != EOF) {
        int c = streams[0].pushed;
        streams[0].pushed = EOF;
        return c;
    }
    if (in_next == in_length) {
        console_flush();  /* a prompt shows before the program waits */
        in_length = __sq_read(in_buffer);
        in_next = 0;
        if (in_length <= 0) {
            in_length = 0;
            streams[0].eof = 1;
            return EOF;
        }
    }
    return (unsigned char)in_buffer[in_next++];
}

/* ---- File buffers. */

/* Hands the unwritten bytes to the host: 0, or EOF when it failed (the
   bytes are dropped then). */
static int write_out(FILE *f) {
    if (f->state != UNWRITTEN) return 0;
    long done = 0, status = 0;
    while (done < f->length) {
        status = host(console_kind_file_write, f->handle, (long)(f->buffer + done), f->length - done);
        if (status <= 0) break;
        done += status;
    }
    f->state = IDLE;
    f->length = 0;
    if (status < 0) return fail(f, status);
    return 0;
}

/* Drops the bytes read ahead and the byte given back, moving the host's
   position back to the program's. */
static int drop_read_ahead(FILE *f) {
    long back = f->pushed != EOF;
    if (f->state == READ_AHEAD) back += f->length - f->next;
    f->state = IDLE;
    f->length = f->next = 0;
    f->pushed = EOF;
    if (back == 0) return 0;
    long status = host(console_kind_seek, f->handle, -back, SEEK_CUR);
    return status < 0 ? fail(f, status) : 0;
}

/* Reads the next bytes ahead into the buffer: their count, or 0 at the
   end of the file or on an error (the stream's flags tell which). */
static long fill(FILE *f) {
    if (f->eof) return 0;
    if (!f->readable) {
        fail(f, -EBADF);
        return 0;
    }
    if (write_out(f)) return 0;
    long n = host(console_kind_file_read, f->handle, (long)f->buffer, BUFSIZ);
    f->next = 0;
    f->length = n > 0 ? n : 0;
    f->state = n > 0 ? READ_AHEAD : IDLE;
    if (n < 0) fail(f, n);
    if (n == 0) f->eof = 1;
    return f->length;
}

static int file_getc(FILE *f) {
    if (f->pushed != EOF) {
        int c = f->pushed;
        f->pushed = EOF;
        return c;
    }
    if (f->state != READ_AHEAD || f->next == f->length) {
        if (!fill(f)) return EOF;
    }
    return (unsigned char)f->buffer[f->next++];
}

/* Makes the buffer ready for bytes to write: 0, or EOF. */
static int start_writing(FILE *f) {
    if (!f->writable) return fail(f, -EBADF);
    if (f->state == UNWRITTEN) return 0;
    if (drop_read_ahead(f)) return EOF;
    f->state = UNWRITTEN;
    return 0;
}

static int file_putc(int c, FILE *f) {
    if (f->state != UNWRITTEN && start_writing(f)) return EOF;
    f->buffer[f->length++] = (char)c;
    if (f->length == BUFSIZ && write_out(f)) return EOF;
    return (unsigned char)c;
}

/* ---- Streams. */

int fgetc(FILE *stream) {
    if (stream->kind == FILE_STREAM) return file_getc(stream);
    if (stream->kind == CONSOLE_IN) return getchar();
    return fail(stream, -EBADF);
}

int getc(FILE *stream) { return fgetc(stream); }

/* One byte goes back, to be read again first. */
int ungetc(int c, FILE *stream) {
    if (!stream->readable || c == EOF || stream->pushed != EOF) return EOF;
    stream->pushed = (unsigned char)c;
    stream->eof = 0;
    return stream->pushed;
}

char *fgets(char *s, int size, FILE *stream) {
    int n = 0;
    while (n < size - 1) {
        int c = fgetc(stream);
        if (c == EOF) break;
        s[n++] = (char)c;
        if (c == '\n') break;
    }
    if (n == 0 || size <= 0) return NULL;
    s[n] = 0;
    return s;
}

int fputc(int c, FILE *stream) {
    if (stream->kind == FILE_STREAM) return file_putc(c, stream);
    if (stream->kind == CONSOLE_OUT) return putchar(c);
    return fail(stream, -EBADF);
}

int putc(int c, FILE *stream) { return fputc(c, stream); }

int fputs(const char *s, FILE *stream) {
    while (*s)
        if (fputc(*s++, stream) == EOF) return EOF;
    return 1;
}

size_t fread(void *p, size_t size, size_t count, FILE *f) {
    size_t total = size * count, done = 0;
    char *out = p;
    if (total == 0) return 0;
    if (f->kind != FILE_STREAM) {
        int c;
        while (done < total && (c = fgetc(f)) != EOF) out[done++] = (char)c;
        return done / size;
    }
    if (f->pushed != EOF) {
        out[done++] = (char)f->pushed;
        f->pushed = EOF;
    }
    while (done < total) {
        if (f->state == READ_AHEAD && f->next < f->length) {
            size_t n = f->length - f->next;
            if (n > total - done) n = total - done;
            memcpy(out + done, f->buffer + f->next, n);
            f->next += n;
            done += n;
        } else if (total - done >= BUFSIZ && !f->eof && f->readable) {
            /* Large reads go straight into the program's memory. */
            if (write_out(f)) break;
            f->state = IDLE;
            long n = host(console_kind_file_read, f->handle, (long)(out + done), total - done);
            if (n < 0) fail(f, n);
            if (n == 0) f->eof = 1;
            if (n <= 0) break;
            done += n;
        } else if (!fill(f)) {
            break;
        }
    }
    return size == 1 ? done : done / size;
}

size_t fwrite(const void *p, size_t size, size_t count, FILE *f) {
    size_t total = size * count, done = 0;
    const char *in = p;
    if (total == 0) return 0;
    if (f->kind != FILE_STREAM) {
        while (done < total && fputc(in[done], f) != EOF) done++;
        return done / size;
    }
    if (start_writing(f)) return 0;
    if (total >= BUFSIZ) {
        /* Large writes go to the host straight from the program's memory. */
        if (write_out(f)) return 0;
        long n = host(console_kind_file_write, f->handle, (long)in, total);
        if (n < 0) {
            fail(f, n);
            return 0;
        }
        if ((size_t)n < total) f->error = 1;
        done = n;
    } else {
        while (done < total) {
            size_t n = BUFSIZ - f->length;
            if (n > total - done) n = total - done;
            f->state = UNWRITTEN;
            memcpy(f->buffer + f->length, in + done, n);
            f->length += n;
            done += n;
            if (f->length == BUFSIZ && write_out(f)) break;
        }
    }
    return size == 1 ? done : done / size;
}

int fflush(FILE *stream) {
    if (!stream) {
        int result = 0;
        console_flush();
        for (FILE *f = open_files; f; f = f->later)
            if (write_out(f)) result = EOF;
        return result;
    }
    if (stream->kind != FILE_STREAM) {
        console_flush();
        return 0;
    }
    if (stream->state == READ_AHEAD) return drop_read_ahead(stream);
    return write_out(stream);
}

int setvbuf(FILE *stream, char *buffer, int mode, size_t size) {
    (void)stream;
    (void)buffer;
    (void)size;
    return mode == _IOFBF || mode == _IOLBF || mode == _IONBF ? 0 : -1;
}

void setbuf(FILE *stream, char *buffer) { (void)stream, (void)buffer; }

int fseek(FILE *f, long offset, int whence) {
    if (f->kind != FILE_STREAM) {
        errno = ESPIPE;
        return -1;
    }
    if (write_out(f) || drop_read_ahead(f)) return -1;
    if (checked(host(console_kind_seek, f->handle, offset, whence)) < 0) return -1;
    f->eof = 0;
    return 0;
}

long ftell(FILE *f) {
    if (f->kind != FILE_STREAM) {
        errno = ESPIPE;
        return -1;
    }
    if (write_out(f)) return -1;
    long at = checked(host(console_kind_seek, f->handle, 0, SEEK_CUR));
    if (at < 0) return -1;
    if (f->state == READ_AHEAD) at -= f->length - f->next;
    return f->pushed != EOF ? at - 1 : at;
}

int fgetpos(FILE *f, fpos_t *position) {
    long at = ftell(f);
    if (at < 0) return -1;
    position->__offset = at;
    return 0;
}

int fsetpos(FILE *f, const fpos_t *position) { return fseek(f, position->__offset, SEEK_SET); }

void rewind(FILE *f) {
    fseek(f, 0, SEEK_SET);
    f->error = 0;
}

int feof(FILE *stream) { return stream->eof; }

int ferror(FILE *stream) { return stream->error; }

void clearerr(FILE *stream) { stream->eof = stream->error = 0; }

/* A stream on a host handle, or NULL (the handle closed) without memory. */
static FILE *new_stream(long handle, int readable, int writable) {
    FILE *f = malloc(sizeof(FILE));
    char *buffer = malloc(BUFSIZ);
    if (!f || !buffer) {
        free(f);
        free(buffer);
        host(console_kind_close, handle, 0, 0);
        errno = ENOMEM;
        return NULL;
    }
    memset(f, 0, sizeof(FILE));
    f->kind = FILE_STREAM;
    f->handle = handle;
    f->readable = readable;
    f->writable = writable;
    f->buffer = buffer;
    f->pushed = EOF;
    f->later = open_files;
    open_files = f;
    return f;
}

/* Modes r, w, a, each with + (reading and writing); b is accepted. */
FILE *fopen(const char *path, const char *mode) {
    int update = 0;
    for (const char *m = mode + (*mode != 0); *m; m++) {
        if (*m == '+') update = 1;
        else if (*m != 'b') break;
    }
    long flags;
    if (*mode == 'r') flags = console_open_read;
    else if (*mode == 'w') flags = console_open_write | console_open_create | console_open_truncate;
    else if (*mode == 'a') flags = console_open_write | console_open_create | console_open_append;
    else {
        errno = EINVAL;
        return NULL;
    }
    if (update) flags |= console_open_read | console_open_write;
    long handle = checked(host(console_kind_open, (long)path, flags, 0));
    if (handle < 0) return NULL;
    /* Appending only: the position starts at the end, as ftell shows. */
    if (*mode == 'a' && !update) host(console_kind_seek, handle, 0, SEEK_END);
    return new_stream(handle, (flags & console_open_read) != 0, (flags & console_open_write) != 0);
}

FILE *tmpfile(void) {
    long handle = checked(host(console_kind_temporary, 0, 0, 0));
    return handle < 0 ? NULL : new_stream(handle, 1, 1);
}

int fclose(FILE *f) {
    if (f->kind != FILE_STREAM) return fflush(f);
    int result = write_out(f);
    if (checked(host(console_kind_close, f->handle, 0, 0)) < 0) result = EOF;
    FILE **link = &open_files;
    while (*link != f) link = &(*link)->later;
    *link = f->later;
    free(f->buffer);
    free(f);
    return result;
}

int remove(const char *path) { return (int)checked(host(console_kind_remove, (long)path, 0, 0)); }

int rename(const char *from, const char *to) {
    return (int)checked(host(console_kind_rename, (long)from, (long)to, 0));
}

void perror(const char *s) {
    const char *message = strerror(errno);
    if (s && *s) {
        fputs(s, stderr);
        fputs(": ", stderr);
    }
    fputs(message, stderr);
    fputc('\n', stderr);
}

/* At exit: every file written out and closed, and the console flushed. */
void __sq_close_streams(void) {
    while (open_files) fclose(open_files);
    console_flush();
}
