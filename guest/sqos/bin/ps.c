/* ps: the processes: their pid, their parent's, their state (R on a core,
   W waiting for one, S blocked, Z ended but not waited for), the core they
   run on, the memory they own (KiB), their time on cores (seconds) and
   their program. */
#include <sqos.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    (void)argv;
    if (argc > 1) {
        fputs("usage: ps\n", stderr);
        return 2;
    }
    /* The list first, so that printing it changes nothing in it. */
    static struct sqos_process list[256];
    long n = 0;
    int r = 0;
    while (n < 256 && (r = sqos_processes(n, &list[n])) > 0) n++;
    if (r < 0) {
        fprintf(stderr, "ps: %s\n", strerror(-r));
        return 1;
    }
    printf("  PID  PPID STATE CORE      MEM      CPU COMMAND\n");
    for (long i = 0; i < n; i++) {
        const struct sqos_process *p = &list[i];
        static const char states[] = "?RWSZ";
        char state = p->state >= SQOS_RUNNING && p->state <= SQOS_EXITED ? states[p->state] : '?';
        char core[24];
        if (p->core < 0) strcpy(core, "-");
        else sprintf(core, "%ld", p->core);
        printf("%5ld %5ld     %c %4s %7ldK %4ld.%03ld %s%s\n", p->pid, p->parent, state, core, (p->memory + 1023) / 1024,
               p->cpu_ms / 1000, p->cpu_ms % 1000, p->name, p->background ? " &" : "");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
