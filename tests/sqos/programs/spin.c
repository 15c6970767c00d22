/* spin N: counts to N, looking now and then at the process list; says
   whether it saw another spin on a core at the same time, and whether it
   saw one waiting for a core. */
#include <sqos.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
    long n = argc > 1 ? atol(argv[1]) : 1000000, me = sqos_getpid();
    long saw_running = 0, saw_waiting = 0;
    volatile long count = 0;
    long until_look = 0;
    for (long k = 0; k < n; k++) {
        count++;
        if (--until_look > 0) continue;
        until_look = 20000;
        struct sqos_process p;
        for (long i = 0; sqos_processes(i, &p) == 1; i++) {
            if (p.pid == me || !strstr(p.name, "spin")) continue;
            if (p.state == SQOS_RUNNING) saw_running = 1;
            if (p.state == SQOS_READY) saw_waiting = 1;
        }
    }
    printf("spin %ld done: another running %s, another waiting %s\n", me, saw_running ? "yes" : "no",
           saw_waiting ? "yes" : "no");
    return 0;
}
