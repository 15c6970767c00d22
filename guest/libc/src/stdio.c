/* Standard output: a line buffer handed to the console a string at a time
   (one request per line rather than per byte). Standard input: the
   console's bytes, taken a buffer at a time. */
#include <machine.h>
#include <stdio.h>

void __sq_putchar(long c);
void __sq_write(const char *s);
long __sq_read(char *buffer);

struct __sq_file {
    int input;
};
static struct __sq_file streams[3] = {{1}, {0}, {0}};
FILE *stdin = &streams[0];
FILE *stdout = &streams[1];
FILE *stderr = &streams[2];

static char out_buffer[257];
static long out_length;

int fflush(FILE *stream) {
    (void)stream;
    if (out_length > 0) {
        out_buffer[out_length] = 0;
        __sq_write(out_buffer);
        out_length = 0;
    }
    return 0;
}

int putchar(int c) {
    char byte = (char)c;
    if (byte == 0) {
        /* A zero byte would end the string: it goes on its own. */
        fflush(0);
        __sq_putchar(0);
    } else {
        out_buffer[out_length++] = byte;
        if (out_length == 256 || byte == '\n') fflush(0);
    }
    return (unsigned char)byte;
}

int puts(const char *s) {
    while (*s) putchar(*s++);
    putchar('\n');
    return 1;
}

int fputc(int c, FILE *stream) { return stream->input ? EOF : putchar(c); }

int putc(int c, FILE *stream) { return fputc(c, stream); }

int fputs(const char *s, FILE *stream) {
    if (stream->input) return EOF;
    while (*s) putchar(*s++);
    return 1;
}

static char in_buffer[console_read_size];
static long in_length, in_next;
static int pushed_back = EOF;

int getchar(void) {
    if (pushed_back != EOF) {
        int c = pushed_back;
        pushed_back = EOF;
        return c;
    }
    if (in_next == in_length) {
        fflush(stdout);  /* a prompt shows before the program waits */
        in_length = __sq_read(in_buffer);
        in_next = 0;
        if (in_length <= 0) {
            in_length = 0;
            return EOF;
        }
    }
    return (unsigned char)in_buffer[in_next++];
}

int fgetc(FILE *stream) { return stream->input ? getchar() : EOF; }

int getc(FILE *stream) { return fgetc(stream); }

/* One byte goes back, to be read again first. */
int ungetc(int c, FILE *stream) {
    if (!stream->input || c == EOF || pushed_back != EOF) return EOF;
    pushed_back = (unsigned char)c;
    return pushed_back;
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
