/* Does nothing: it only shows whether 32-bit programs run natively here. */
int main(void) { return 0; }
