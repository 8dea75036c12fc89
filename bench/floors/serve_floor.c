/* The floor for start-up and memory: a minimal HTTP server in C that answers every request with one
 * page held in memory, as the program answers "/".
 *   serve_floor PORT PAGE_FILE
 * Listens on 127.0.0.1:PORT, reads each request header and answers 200 with the page, then closes
 * the connection. Runs until it is killed. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char *what) {
  perror(what);
  exit(1);
}

static int write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: serve_floor PORT PAGE_FILE\n");
    return 2;
  }
  int in = open(argv[2], O_RDONLY);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) die(argv[2]);
  size_t size = (size_t)st.st_size;
  char *page = malloc(size ? size : 1);
  for (size_t got = 0; got < size;) {
    ssize_t n = read(in, page + got, size - got);
    if (n <= 0) die("read");
    got += (size_t)n;
  }
  close(in);

  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) die("socket");
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr = {0};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)atoi(argv[1]));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, (struct sockaddr *)&addr, sizeof addr) != 0) die("bind");
  if (listen(s, 128) != 0) die("listen");

  char head[256];
  int headLen = snprintf(head, sizeof head,
                         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                         "Cache-Control: no-store\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                         size);
  char req[65536];
  for (;;) {
    int c = accept4(s, NULL, NULL, SOCK_CLOEXEC);
    if (c < 0) continue;
    size_t got = 0;
    for (;;) {
      ssize_t n = read(c, req + got, sizeof req - 1 - got);
      if (n <= 0) break;
      got += (size_t)n;
      req[got] = 0;
      if (strstr(req, "\r\n\r\n") || got == sizeof req - 1) break;
    }
    if (write_all(c, head, (size_t)headLen) == 0) write_all(c, page, size);
    shutdown(c, SHUT_WR);
    close(c);
  }
}
