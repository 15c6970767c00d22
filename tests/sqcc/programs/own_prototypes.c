/* A program's own prototypes of library functions, with no #include:
   each file has its own declarations, and the library links as usual. */
int strlen(char *s);
int printf();
int puts(char *s);
char *strcpy();
int atoi();

static int add3(int a, int b, int c) { return a + b + c; }
static int twice(int a) { return 2 * a; }

/* A table of functions through pointers without a prototype. */
static int (*table[])() = { add3, twice };

int main(void) {
    printf("%d %d\n", table[0](1, 2, 3), table[1](21));
    char buffer[16];
    strcpy(buffer, "hello");
    printf("%d %d\n", strlen(buffer), atoi("42"));
    puts(buffer);
    return strlen("abc");
}
