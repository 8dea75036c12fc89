/* The disk's floor for a save: the same system calls a safe write needs, and nothing else.
 *   save_floor FOLDER BYTES_FILE [TIMES]
 * Reads BYTES_FILE once, then TIMES times writes it to FOLDER/floor.json.tmp, flushes it, renames
 * it to FOLDER/floor.json and flushes the folder. Prints each time in milliseconds, one a line. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void die(const char *what) {
  perror(what);
  exit(1);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: save_floor FOLDER BYTES_FILE [TIMES]\n");
    return 2;
  }
  int times = argc > 3 ? atoi(argv[3]) : 1;
  int in = open(argv[2], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) die(argv[2]);
  size_t size = (size_t)st.st_size;
  char *bytes = malloc(size ? size : 1);
  for (size_t got = 0; got < size;) {
    ssize_t n = read(in, bytes + got, size - got);
    if (n <= 0) die("read");
    got += (size_t)n;
  }
  close(in);

  char temp[4096], path[4096];
  snprintf(temp, sizeof temp, "%s/floor.json.tmp", argv[1]);
  snprintf(path, sizeof path, "%s/floor.json", argv[1]);
  for (int i = 0; i < times; i++) {
    double a = now_ms();
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("open");
    for (size_t put = 0; put < size;) {
      ssize_t n = write(fd, bytes + put, size - put);
      if (n < 0) die("write");
      put += (size_t)n;
    }
    if (fsync(fd) != 0) die("fsync");
    if (close(fd) != 0) die("close");
    if (rename(temp, path) != 0) die("rename");
    int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) die("open folder");
    fsync(dir);
    close(dir);
    printf("%.3f\n", now_ms() - a);
  }
  free(bytes);
  return 0;
}
