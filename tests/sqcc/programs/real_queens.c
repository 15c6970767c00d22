/* N-queens by bitmasks, a knight's tour by Warnsdorff's rule, and a
   pseudo-legal move counter for a small chess position. */
#include <stdio.h>
#include <string.h>
#include <stdint.h>

/* `main` resets `solutions` and `have_first` before each board size. `first` keeps the column of
   each row from the first complete placement found, so n may be at most 16. */
static unsigned long solutions;
static int first[16];
static int have_first;

/* `cols`, `d1` and `d2` mark the columns attacked in the current row along files and the two
   diagonals. Moving down a row shifts `d1` left, masked to n bits, and `d2` right. `place[row]`
   records the chosen column for copying into `first`. */
static void queens(int n, int row, unsigned cols, unsigned d1, unsigned d2, int *place)
{
    if (row == n) {
        if (!have_first) {
            memcpy(first, place, sizeof(int) * n);
            have_first = 1;
        }
        solutions++;
        return;
    }
    unsigned all = (1u << n) - 1;
    unsigned avail = all & ~(cols | d1 | d2);
    while (avail) {
        /* In two's complement, x & -x keeps only the lowest set bit. Example: avail 0b0110 gives
           bit 0b0010, which the next loop turns into column 1. */
        unsigned bit = avail & -avail;
        avail ^= bit;
        int c = 0;
        while (!(bit >> c & 1))
            c++;
        place[row] = c;
        queens(n, row + 1, cols | bit, ((d1 | bit) << 1) & all, (d2 | bit) >> 1, place);
    }
}

/* Counts set bits in parallel: bits are summed in pairs, then in nibbles, then in bytes.
   Multiplying by the 0x01 byte pattern adds every byte into the top byte, which the shift
   extracts. Example: 0xff gives 8. */
static int popcount64(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return (int)((x * 0x0101010101010101ULL) >> 56);
}

#define N 8
static int board[N][N];
static const int kdx[8] = { 2, 1, -1, -2, -2, -1, 1, 2 };
static const int kdy[8] = { 1, 2, 2, 1, -1, -2, -2, -1 };

static int on(int x, int y) { return x >= 0 && x < N && y >= 0 && y < N; }

/* Counts the squares a knight could reach from (x, y) that are still unvisited. */
static int degree(int x, int y)
{
    int d = 0;
    for (int k = 0; k < 8; k++)
        if (on(x + kdx[k], y + kdy[k]) && !board[y + kdy[k]][x + kdx[k]])
            d++;
    return d;
}

/* Warnsdorff's rule: each step moves to the unvisited neighbour with the fewest onward moves, and
   ties go to the lowest k because the comparison is strict. `board` holds the visit number of each
   square. The result is the count of squares covered, which is below 64 if the tour gets stuck. */
static int tour(int x, int y)
{
    memset(board, 0, sizeof board);
    board[y][x] = 1;
    for (int step = 2; step <= N * N; step++) {
        int best = -1, bestdeg = 9;
        for (int k = 0; k < 8; k++) {
            int nx = x + kdx[k], ny = y + kdy[k];
            if (on(nx, ny) && !board[ny][nx]) {
                int d = degree(nx, ny);
                if (d < bestdeg) { bestdeg = d; best = k; }
            }
        }
        if (best < 0)
            return step - 1;
        x += kdx[best];
        y += kdy[best];
        board[y][x] = step;
    }
    return N * N;
}

/* Knight attack sets as 64-bit masks, square = rank * 8 + file. */
static uint64_t knight_attacks[64];
static uint64_t king_attacks[64];

/* For each square, sets the knight targets from the `kdx`/`kdy` offsets (`kdy` as the rank change,
   `kdx` as the file change) and the up to eight king neighbours, dropping any that fall off the
   board. Example: from a1 (square 0) the knight reaches squares 10 and 17. */
static void init_attacks(void)
{
    for (int sq = 0; sq < 64; sq++) {
        int r = sq / 8, f = sq % 8;
        uint64_t k = 0, g = 0;
        for (int i = 0; i < 8; i++) {
            int nr = r + kdy[i], nf = f + kdx[i];
            if (nr >= 0 && nr < 8 && nf >= 0 && nf < 8)
                k |= 1ULL << (nr * 8 + nf);
        }
        for (int dr = -1; dr <= 1; dr++)
            for (int df = -1; df <= 1; df++)
                if ((dr || df) && r + dr >= 0 && r + dr < 8 && f + df >= 0 && f + df < 8)
                    g |= 1ULL << ((r + dr) * 8 + f + df);
        knight_attacks[sq] = k;
        king_attacks[sq] = g;
    }
}

/* Walks each direction to the board edge. The first occupied square is included before stopping,
   so captures count; the caller removes its own pieces afterwards. */
static uint64_t slide(int sq, uint64_t occ, const int (*dirs)[2], int ndirs)
{
    uint64_t a = 0;
    for (int d = 0; d < ndirs; d++) {
        int r = sq / 8 + dirs[d][0], f = sq % 8 + dirs[d][1];
        while (r >= 0 && r < 8 && f >= 0 && f < 8) {
            a |= 1ULL << (r * 8 + f);
            if (occ & (1ULL << (r * 8 + f)))
                break;
            r += dirs[d][0];
            f += dirs[d][1];
        }
    }
    return a;
}

static const int rook_dirs[4][2] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
static const int bishop_dirs[4][2] = { { 1, 1 }, { 1, -1 }, { -1, 1 }, { -1, -1 } };

int main(void)
{
    int place[16];
    for (int n = 4; n <= 10; n++) {
        solutions = 0;
        have_first = 0;
        queens(n, 0, 0, 0, 0, place);
        printf("%2d queens: %5lu solutions, first:", n, solutions);
        for (int i = 0; i < n; i++)
            printf(" %c%d", 'a' + first[i], i + 1);
        putchar('\n');
    }

    int len = tour(0, 0);
    printf("knight's tour from a1 covers %d squares\n", len);
    for (int y = N - 1; y >= 0; y--) {
        for (int x = 0; x < N; x++)
            printf("%3d", board[y][x]);
        putchar('\n');
    }

    init_attacks();
    /* White: king e1, queen d1, rooks a1 h1, knights b1 g1; black pawns on rank 7. */
    const char *pieces = "KQRRNN";
    int squares[] = { 4, 3, 0, 7, 1, 6 };
    /* Under square = rank * 8 + file, this mask is bits 48 to 55, the row of black pawns. */
    uint64_t own = 0, occ = 0xff000000000000ULL;
    for (int i = 0; i < 6; i++)
        own |= 1ULL << squares[i];
    occ |= own;
    int total = 0;
    for (int i = 0; i < 6; i++) {
        uint64_t m;
        int sq = squares[i];
        switch (pieces[i]) {
        case 'K': m = king_attacks[sq]; break;
        case 'N': m = knight_attacks[sq]; break;
        case 'R': m = slide(sq, occ, rook_dirs, 4); break;
        /* Any other letter is the queen, whose moves are the rook's and the bishop's combined. */
        default: m = slide(sq, occ, rook_dirs, 4) | slide(sq, occ, bishop_dirs, 4); break;
        }
        /* Squares holding white's own pieces are removed; a blocker on a black pawn square still
           counts as a capture. */
        m &= ~own;
        printf("%c on %c%d: %d moves, mask %016llx\n", pieces[i], 'a' + sq % 8, sq / 8 + 1,
               popcount64(m), (unsigned long long)m);
        total += popcount64(m);
    }
    printf("total %d\n", total);
    /* Exit 1 if no piece can move, 2 if the tour did not cover all 64 squares, otherwise 0. */
    return total == 0 ? 1 : (len == 64 ? 0 : 2);
}
