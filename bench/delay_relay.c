// A TCP relay that adds a round trip: every chunk read from one side is
// written to the other half a round trip later, in order. Together with a rate
// limit on the loopback interface it stands in for a long link.
//
//   delay_relay LISTEN_PORT TARGET_PORT RTT_MS
//
// Both ends are on 127.0.0.1. Each direction of each connection has a reader
// and a writer thread joined by a queue of stamped chunks; a queue that holds
// more than kMaxQueued bytes stops its reader, as a full link would.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kChunk = 65536 };
static const size_t kMaxQueued = 64u << 20;
static long long half_rtt_ns;
static int target_port;

struct chunk {
  struct chunk* next;
  long long due_ns;
  size_t length;
  char data[];
};

struct direction {
  int from, to;
  pthread_mutex_t lock;
  pthread_cond_t changed;
  struct chunk *head, *tail;
  size_t queued;
  int ended;  // the reader saw the end or an error
  struct pair* pair;
};

struct pair {
  struct direction up, down;
  pthread_mutex_t lock;
  int threads_left;
};

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void sleep_until(long long due) {
  struct timespec t = {due / 1000000000LL, due % 1000000000LL};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
  }
}

static void release(struct pair* p) {
  pthread_mutex_lock(&p->lock);
  int left = --p->threads_left;
  pthread_mutex_unlock(&p->lock);
  if (left == 0) {
    close(p->up.from);
    close(p->up.to);
    free(p);
  }
}

static void* reader(void* arg) {
  struct direction* d = arg;
  for (;;) {
    struct chunk* c = malloc(sizeof(struct chunk) + kChunk);
    ssize_t got = read(d->from, c->data, kChunk);
    pthread_mutex_lock(&d->lock);
    if (got <= 0) {
      free(c);
      d->ended = 1;
      pthread_cond_broadcast(&d->changed);
      pthread_mutex_unlock(&d->lock);
      break;
    }
    c->length = (size_t)got;
    c->due_ns = now_ns() + half_rtt_ns;
    c->next = NULL;
    if (d->tail) d->tail->next = c; else d->head = c;
    d->tail = c;
    d->queued += c->length;
    pthread_cond_broadcast(&d->changed);
    while (d->queued > kMaxQueued && !d->ended) pthread_cond_wait(&d->changed, &d->lock);
    int stop = d->ended;
    pthread_mutex_unlock(&d->lock);
    if (stop) break;
  }
  release(d->pair);
  return NULL;
}

static void* writer(void* arg) {
  struct direction* d = arg;
  int failed = 0;
  for (;;) {
    pthread_mutex_lock(&d->lock);
    while (!d->head && !d->ended) pthread_cond_wait(&d->changed, &d->lock);
    struct chunk* c = d->head;
    if (!c) {
      pthread_mutex_unlock(&d->lock);
      break;
    }
    d->head = c->next;
    if (!d->head) d->tail = NULL;
    pthread_mutex_unlock(&d->lock);
    sleep_until(c->due_ns);
    size_t sent = 0;
    while (!failed && sent < c->length) {
      ssize_t n = write(d->to, c->data + sent, c->length - sent);
      if (n <= 0) failed = 1; else sent += (size_t)n;
    }
    pthread_mutex_lock(&d->lock);
    d->queued -= c->length;
    if (failed) d->ended = 1;
    pthread_cond_broadcast(&d->changed);
    pthread_mutex_unlock(&d->lock);
    free(c);
    if (failed) break;
  }
  // The other side learns of the end only after the data before it.
  shutdown(d->to, SHUT_WR);
  if (failed) shutdown(d->from, SHUT_RD);
  release(d->pair);
  return NULL;
}

static void start(pthread_t* t, void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(t, &attr, body, arg) != 0) abort();
  pthread_attr_destroy(&attr);
}

static void init_direction(struct direction* d, struct pair* p, int from, int to) {
  d->from = from;
  d->to = to;
  pthread_mutex_init(&d->lock, NULL);
  pthread_cond_init(&d->changed, NULL);
  d->head = d->tail = NULL;
  d->queued = 0;
  d->ended = 0;
  d->pair = p;
}

static int connect_target(void) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons(target_port)};
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, (struct sockaddr*)&a, sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s LISTEN_PORT TARGET_PORT RTT_MS\n", argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  target_port = atoi(argv[2]);
  half_rtt_ns = atoll(argv[3]) * 1000000LL / 2;
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons(atoi(argv[1]))};
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, (struct sockaddr*)&a, sizeof a) != 0 || listen(listener, 512) != 0) {
    perror("listen");
    return 1;
  }
  for (;;) {
    int client = accept(listener, NULL, NULL);
    if (client < 0) continue;
    int server = connect_target();
    if (server < 0) {
      close(client);
      continue;
    }
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    struct pair* p = calloc(1, sizeof *p);
    pthread_mutex_init(&p->lock, NULL);
    p->threads_left = 4;
    init_direction(&p->up, p, client, server);
    init_direction(&p->down, p, server, client);
    pthread_t t;
    start(&t, reader, &p->up);
    start(&t, writer, &p->up);
    start(&t, reader, &p->down);
    start(&t, writer, &p->down);
  }
}
