/* Times whole process runs: forks and execs each command in turn, RUNS
 * times, interleaved, and prints the median wall time of each and the ratio
 * of the first median to the second; then the same for the processor time
 * (user + system) that each run used, which a busy machine disturbs less
 * than the wall time.
 * usage: spawn_timer RUNS CMD_A [ARGS...] -- CMD_B [ARGS...]
 * Standard output of the commands goes to /dev/null. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static double run_once(char** argv, double* cpu_us) {
  double t0 = now_us();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/null", O_RDWR);
    dup2(fd, 0);
    dup2(fd, 1);
    execv(argv[0], argv);
    _exit(127);
  }
  int status;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  double t = now_us() - t0;
  *cpu_us = ru.ru_utime.tv_sec * 1e6 + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1e6 +
            ru.ru_stime.tv_usec;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed\n", argv[0]);
    exit(1);
  }
  return t;
}

static int cmp(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  int runs = atoi(argv[1]);
  char** a = argv + 2;
  char** b = NULL;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      b = argv + i + 1;
    }
  }
  if (!b || !*b) return 2;
  double* ta = malloc(sizeof(double) * runs);
  double* tb = malloc(sizeof(double) * runs);
  double* ca = malloc(sizeof(double) * runs);
  double* cb = malloc(sizeof(double) * runs);
  double cpu;
  for (int i = 0; i < 10; ++i) { run_once(a, &cpu); run_once(b, &cpu); } /* warm-up */
  for (int i = 0; i < runs; ++i) {
    ta[i] = run_once(a, &ca[i]);
    tb[i] = run_once(b, &cb[i]);
  }
  qsort(ta, runs, sizeof(double), cmp);
  qsort(tb, runs, sizeof(double), cmp);
  qsort(ca, runs, sizeof(double), cmp);
  qsort(cb, runs, sizeof(double), cmp);
  double ma = ta[runs / 2], mb = tb[runs / 2];
  printf("%-40s median %8.1f us\n", a[0], ma);
  printf("%-40s median %8.1f us\n", b[0], mb);
  printf("ratio %.2f\n", ma / mb);
  printf("cpu ratio %.2f (medians %.1f us and %.1f us)\n", ca[runs / 2] / cb[runs / 2], ca[runs / 2],
         cb[runs / 2]);
  return 0;
}
