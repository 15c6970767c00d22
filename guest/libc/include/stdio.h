#ifndef _STDIO_H
#define _STDIO_H
#include <stdarg.h>
#include <stddef.h>
/* Standard output is the console (sqrun's standard output), line buffered;
   standard error goes there too. Standard input is the console's input
   (sqrun's standard input); without a console (the deliverables) it is
   empty. */
#define EOF (-1)
typedef struct __sq_file FILE;
extern FILE *stdin, *stdout, *stderr;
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
   modifiers (hh: a char; any other integer is a long on this machine). */
int scanf(const char *format, ...);
int fscanf(FILE *stream, const char *format, ...);
int sscanf(const char *s, const char *format, ...);
int vscanf(const char *format, va_list ap);
int vsscanf(const char *s, const char *format, va_list ap);
int vfprintf(FILE *stream, const char *format, va_list ap);
int putchar(int c);
int puts(const char *s);
int printf(const char *format, ...);
int vprintf(const char *format, va_list ap);
int sprintf(char *buffer, const char *format, ...);
int snprintf(char *buffer, size_t size, const char *format, ...);
int vsnprintf(char *buffer, size_t size, const char *format, va_list ap);
int fflush(FILE *stream);
#endif
