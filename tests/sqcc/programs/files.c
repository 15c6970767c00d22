/* File streams: writing, appending, reading back by byte, line and block,
   seeking, updating in place, renaming, removing, an unnamed temporary
   file, the end and error flags, and errno's messages. Every file it makes
   it removes again. */
#include <errno.h>
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct record {
    char tag;
    long values[3];
    char name[5];
};

/* Shows the file with each newline printed as '|'. After a normal end of file, feof prints 1 and
   ferror prints 0. */
static void show_file(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) {
        printf("%s: cannot open: %s\n", path, strerror(errno));
        return;
    }
    int c, count = 0;
    printf("%s: [", path);
    while ((c = fgetc(f)) != EOF) {
        putchar(c == '\n' ? '|' : c);
        count++;
    }
    printf("] %d bytes, eof %d error %d\n", count, feof(f) != 0, ferror(f) != 0);
    fclose(f);
}

static void at_exit_first(void) { printf("registered first, run last\n"); }
static void at_exit_second(void) { printf("registered second, run first\n"); }

int main(void) {
    const char *a = "sqcc_files_a.txt", *b = "sqcc_files_b.txt";
    /* atexit handlers run in reverse order of registration, so at_exit_second prints before
       at_exit_first once main returns. */
    atexit(at_exit_first);
    atexit(at_exit_second);

    /* Writing, then appending. */
    FILE *f = fopen(a, "w");
    /* Returning 1 here skips all the later output. */
    if (!f) return 1;
    fprintf(f, "line %d of %s\n", 1, "three");
    fputs("line two\n", f);
    fputc('3', f);
    putc('\n', f);
    /* fclose flushes the four writes and returns 0 on success. */
    printf("fclose %d\n", fclose(f));
    f = fopen(a, "ab");
    printf("append starts at %ld\n", ftell(f));
    /* PRId64 and PRIx32 expand to the length modifiers for int64_t and uint32_t; 255 prints as ff.
       The file then holds 16 + 9 + 2 + 16 = 43 bytes. */
    fprintf(f, "appended %" PRId64 " %" PRIx32 "\n", (int64_t)-42, 255);
    fclose(f);
    show_file(a);

    /* Lines, bytes, ungetc and blocks. */
    char line[64];
    /* fgets with size 8 reads at most 7 bytes, so longer lines arrive in pieces, each in its own
       brackets. */
    f = fopen(a, "r");
    while (fgets(line, 8, f)) printf("<%s>", line);
    printf("\neof %d, ", feof(f) != 0);
    /* At the end of the file fgets returns NULL, so this prints 1. */
    printf("fgets at the end %d\n", fgets(line, sizeof line, f) == NULL);
    /* rewind also clears the end-of-file flag, which the next line shows as 0. */
    rewind(f);
    printf("after rewind: eof %d, ", feof(f) != 0);
    printf("first %c, ", fgetc(f));
    /* ungetc returns the pushed-back 'L', and the next fgetc reads 'L' instead of the file's
       second byte. */
    printf("ungetc %c, ", ungetc('L', f));
    printf("tell %ld, ", ftell(f));
    printf("again %c\n", fgetc(f));
    char block[100];
    /* After one byte of the 43-byte file has been consumed, asking for 100 yields 42 and sets the
       end-of-file flag. */
    size_t got = fread(block, 1, sizeof block, f);
    printf("fread %zu bytes, eof %d: %.12s...\n", got, feof(f) != 0, block);
    clearerr(f);
    printf("clearerr: eof %d\n", feof(f) != 0);
    /* Nine bytes before the end of 43 is offset 34; fgets then reads those last nine bytes,
       newline included. */
    fseek(f, -9, SEEK_END);
    printf("9 from the end at %ld: ", ftell(f));
    printf("%s", fgets(line, sizeof line, f));
    /* SEEK_SET to 5 and then SEEK_CUR by 2 lands at offset 7. */
    fseek(f, 5, SEEK_SET);
    fseek(f, 2, SEEK_CUR);
    printf("at %ld: %c\n", ftell(f), getc(f));
    /* The stream was opened "r", so fputc returns EOF and sets the error flag. */
    printf("fputc on a read-only stream %d, ", fputc('x', f));
    printf("error %d, errno %s\n", ferror(f) != 0, strerror(errno));
    fclose(f);

    /* Records in place: r+ overwrites, w+ reads back what it wrote. */
    struct record records[4];
    /* Zeroing first fixes the padding bytes too, so the bytes fwrite copies to the file are fully
       determined. */
    memset(records, 0, sizeof records);
    for (int k = 0; k < 4; k++) {
        records[k].tag = (char)('A' + k);
        for (int j = 0; j < 3; j++) records[k].values[j] = (long)k * 1000 + j;
        /* "even" is four characters plus a terminator, exactly filling name[5]. */
        strcpy(records[k].name, k % 2 ? "odd" : "even");
    }
    /* w+ truncates and also permits reading; the fseek between fwrite and fread is required when
       an update stream switches from output to input. */
    f = fopen(b, "w+");
    printf("fwrite %zu\n", fwrite(records, sizeof records[0], 4, f));
    fseek(f, 0, SEEK_SET);
    struct record r;
    while (fread(&r, sizeof r, 1, f) == 1) printf("%c %ld %ld %s;", r.tag, r.values[0], r.values[2], r.name);
    printf(" eof %d\n", feof(f) != 0);
    fclose(f);
    /* r+ keeps the contents. The write replaces the third record in place, keeping the file at
       four records, and r still holds the last record read, with three fields changed. */
    f = fopen(b, "r+");
    fseek(f, 2 * (long)sizeof r, SEEK_SET);
    r.tag = 'Z';
    r.values[0] = -7;
    strcpy(r.name, "new");
    fwrite(&r, sizeof r, 1, f);
    /* This seek again separates the write from the reads that follow, as update streams require. */
    fseek(f, (long)sizeof r, SEEK_SET);
    fread(&r, sizeof r, 1, f);
    printf("second %c, ", r.tag);
    fread(&r, sizeof r, 1, f);
    /* After two reads the position is 3 * sizeof r, out of 4 * sizeof r. */
    printf("third %c %ld %s, at %ld of %ld\n", r.tag, r.values[0], r.name, ftell(f), 4 * (long)sizeof r);
    fseek(f, 0, SEEK_END);
    printf("end at %ld\n", ftell(f));
    fclose(f);

    /* Renaming and removing. */
    printf("rename %d\n", rename(b, "sqcc_files_c.txt"));
    f = fopen(b, "r");
    printf("old name %s, errno %s\n", f ? "opens" : "gone", strerror(errno));
    f = fopen("sqcc_files_c.txt", "rb");
    fseek(f, 0, SEEK_END);
    printf("new name holds %ld bytes\n", ftell(f));
    fclose(f);
    /* Both files exist here, so each remove returns 0. */
    printf("remove %d %d\n", remove("sqcc_files_c.txt"), remove(a));
    /* Clearing errno ties the message to the failing remove that follows. */
    errno = 0;
    int status = remove(a);
    printf("remove again %d: %s\n", status, strerror(errno));
    /* a no longer exists, so rename fails. */
    status = rename(a, b);
    printf("rename a missing file %d: %s\n", status, strerror(errno));

    /* A missing file, a bad mode, and the messages. */
    errno = 0;
    f = fopen("sqcc_files_missing/nothing.txt", "r");
    printf("missing: %s, errno %d (%s)\n", f ? "opened" : "NULL", errno, strerror(errno));
    /* "q" is not a mode the standard defines, so the result depends on the library. */
    f = fopen(a, "q");
    printf("mode q: %s, errno %d\n", f ? "opened" : "NULL", errno);
    /* Opening a directory for writing fails, and strerror(errno) names the reason. */
    f = fopen(".", "w");
    printf("a directory for writing: %s, %s\n", f ? "opened" : "NULL", strerror(errno));
    /* strerror returns a string even for 0 and for a number no error uses. */
    printf("messages: %s | %s | %s | %s\n", strerror(ENOSYS), strerror(EACCES), strerror(0), strerror(12345));

    /* An unnamed temporary file, larger than its buffer. */
    f = tmpfile();
    long sum = 0;
    /* Each byte is k * 7 % 251, between 0 and 250, so none reads back as EOF and the sum covers
       all 10000. */
    for (long k = 0; k < 10000; k++) fputc((int)(k * 7 % 251), f);
    printf("tmpfile at %ld", ftell(f));
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) sum += c;
    printf(", sum %ld\n", sum);
    fclose(f);

    /* Streams left open are written out at exit (the atexit functions come
       first, and may still write). */
    f = fopen(a, "w");
    /* f is not closed. Unless its buffer has been flushed, the reader below sees an empty file. */
    fputs("left open\n", f);
    FILE *again = fopen(a, "r");
    printf("before exit: %s, ", fgets(line, sizeof line, again) ? "a line" : "nothing");
    printf("eof %d\n", feof(again) != 0);
    fclose(again);

    /* imaxabs(-INT64_MAX) gives INT64_MAX, and getenv returns NULL for an unset variable. */
    printf("offsetof %zu %zu, imaxabs %" PRIdMAX ", getenv %s\n", offsetof(struct record, name), offsetof(struct record, values),
           imaxabs(-INT64_MAX), getenv("SQCC_FILES_UNSET_VARIABLE") ? "set" : "NULL");
    printf("clock runs %d, time after 2020 %d, difftime %.1f\n", clock() >= 0, time(NULL) > 1577836800,
           difftime(100, 10));
    remove(a);
    /* Returning 3 calls exit(3): the registered handlers run, then open streams are flushed. */
    return 3;
}
