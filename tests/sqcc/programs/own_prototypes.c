/* A program's own prototypes of library functions, with no #include:
   each file has its own declarations, and the library links as usual. */
int strlen(char *s);
int printf();
int puts(char *s);
char *strcpy();
int atoi();

int main(void) {
    char buffer[16];
    strcpy(buffer, "hello");
    printf("%d %d\n", strlen(buffer), atoi("42"));
    puts(buffer);
    return strlen("abc");
}
