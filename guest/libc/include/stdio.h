#ifndef _STDIO_H
#define _STDIO_H
#include <stdarg.h>
#include <stddef.h>
/* Standard output is the console (sqrun's standard output), line buffered;
   standard error goes there too. Standard input is the console's input
   (sqrun's standard input); without a console (the deliverables) it is
   empty. Files are the host's: under sqrun they live in its run directory
   (--dir, else the directory it was started in), and no path may leave
   it (EACCES); without a console fopen, remove, rename and tmpfile fail
   with ENOSYS. File streams are fully buffered; exit and main's return
   write out and close every open stream. */
#define EOF (-1)
#define BUFSIZ 4096
#define FOPEN_MAX 64
#define FILENAME_MAX 4096
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
typedef struct __sq_file FILE;
extern FILE *stdin, *stdout, *stderr;
/* Modes r, w, a, r+, w+, a+ (b is accepted and changes nothing). */
FILE *fopen(const char *path, const char *mode);
int fclose(FILE *stream);
/* An unnamed file for reading and writing, gone when closed. */
FILE *tmpfile(void);
size_t fread(void *p, size_t size, size_t count, FILE *stream);
size_t fwrite(const void *p, size_t size, size_t count, FILE *stream);
int fseek(FILE *stream, long offset, int whence);
long ftell(FILE *stream);
/* A position in a file, as ftell gives it. On the console's streams both
   fail with ESPIPE. */
typedef struct {
    long __offset;
} fpos_t;
int fgetpos(FILE *stream, fpos_t *position);
int fsetpos(FILE *stream, const fpos_t *position);
void rewind(FILE *stream);
int feof(FILE *stream);
int ferror(FILE *stream);
void clearerr(FILE *stream);
/* Accepted; every file stream keeps its own buffer of BUFSIZ bytes. */
int setvbuf(FILE *stream, char *buffer, int mode, size_t size);
void setbuf(FILE *stream, char *buffer);
int remove(const char *path);
int rename(const char *from, const char *to);
/* s, ": " and strerror(errno) on standard error. */
void perror(const char *s);
int getchar(void);
int fgetc(FILE *stream);
int getc(FILE *stream);
int ungetc(int c, FILE *stream);
char *fgets(char *s, int size, FILE *stream);
int fputc(int c, FILE *stream);
int putc(int c, FILE *stream);
int fputs(const char *s, FILE *stream);
int fprintf(FILE *stream, const char *format, ...);
/* %d %i %u %o %x %X %p %c %s %[...] %n %%, widths, '*' and the size
   modifiers (hh: a char; any other integer is a long on this machine);
   %f %e %g %a into a float, with l or L into a double. */
int scanf(const char *format, ...);
int fscanf(FILE *stream, const char *format, ...);
int sscanf(const char *s, const char *format, ...);
int vscanf(const char *format, va_list ap);
int vsscanf(const char *s, const char *format, va_list ap);
int vfscanf(FILE *stream, const char *format, va_list ap);
/* %d %i %u %o %x %X %c %s %p %f %F %e %E %g %G %a %A %n %%, with flags,
   width, precision and size modifiers. %n stores the count so far into a
   char for hh, else into a word (short and int are words here). */
int vfprintf(FILE *stream, const char *format, va_list ap);
int putchar(int c);
int puts(const char *s);
int printf(const char *format, ...);
int vprintf(const char *format, va_list ap);
int sprintf(char *buffer, const char *format, ...);
int snprintf(char *buffer, size_t size, const char *format, ...);
int vsnprintf(char *buffer, size_t size, const char *format, va_list ap);
/* NULL: every stream. */
int fflush(FILE *stream);
#endif
