/* A partly initialised array: a[1] is 2, so main returns 3. */
int main(void) { int a[3] = {1, 2}; return a[1] ? 3 : 4; }
