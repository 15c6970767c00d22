/* The other file's statics: the same names, other objects. */
static long count = 100;
static long helper(long step) {
    static long calls = 40;
    calls++;
    count += step * 2;
    return calls;
}
static long helper_twin_base = 7;

long shared(long step) {
    helper(step);
    return helper(step);
}

long other_count(void) { return count; }

long helper_twin(long v) { return v * helper_twin_base; }
