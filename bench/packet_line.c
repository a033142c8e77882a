// A line between two network namespaces that carries IP packets, not a byte
// stream: TCP runs end to end through it, so both kernels' congestion control
// see its round trip and its losses. Each namespace gets a TUN device named
// "line0"; every packet read from one is written to the other after
//   1. a random loss (each packet alone, each way, with the given chance),
//   2. a bottleneck at the rate with a drop-tail queue of QUEUE_BYTES (by
//      default one round trip at the rate: the classic router buffer), and
//   3. half the round trip of propagation delay.
// Each way has a thread that takes packets in as they come (so that the
// bottleneck's clock is their arrival) and one that delivers them when due
// (delivery runs the receiving kernel's stack, the costly part at 1 Gbit/s).
//
//   packet_line NETNS_A NETNS_B RATE_BIT_S RTT_MS LOSS_PERCENT [QUEUE_BYTES [SEED]]
//
// NETNS_A and NETNS_B are namespace files (/run/netns/NAME). The devices exist
// once "ready" is printed; the script gives them their addresses. SIGUSR1
// prints each direction's counters; SIGTERM prints them and ends the line
// (and its devices).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

enum { kMaxPacket = 65536 };

// A record in a direction's ring: the packet's delivery time and length, then
// its bytes, padded to 8. A length of kWrap sends the writer to the start.
struct record {
  int64_t due_ns;
  uint32_t length;
  uint32_t pad;
};
static const uint32_t kWrap = UINT32_MAX;

// One way of the line. Its reader thread takes packets from one device as they
// come, stamps them and decides their fate; its writer thread hands them to the
// other device when they are due. The ring between them has one producer and
// one consumer: the reader moves only the tail, the writer only the head.
struct direction {
  const char* name;
  int from, to;
  uint64_t rate;      // bit/s
  int64_t delay_ns;   // one way
  uint64_t loss;      // chance in units of 2^-64
  uint64_t queue_bytes;
  uint64_t rng;
  int64_t last_depart_ns;  // reader's: when the bottleneck is free again
  char* ring;
  size_t ring_size;
  _Atomic size_t head, tail;  // head: oldest record; tail: where the next goes
  // Counters, read by the main thread.
  _Atomic uint64_t packets_in, bytes_in, lost, queue_drops, ring_drops, delivered, bytes_delivered, write_errors;
};

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void count(_Atomic uint64_t* counter, uint64_t n) { atomic_fetch_add_explicit(counter, n, memory_order_relaxed); }

static uint64_t next_random(struct direction* d) {  // xorshift64*
  d->rng ^= d->rng >> 12;
  d->rng ^= d->rng << 25;
  d->rng ^= d->rng >> 27;
  return d->rng * 2685821657736338717ULL;
}

static size_t padded(size_t n) { return (n + 7) & ~(size_t)7; }

// Room for a record of up to kMaxPacket bytes at the tail, wrapping if needed;
// NULL when the ring is full (the line then drops, and counts it).
static struct record* reserve(struct direction* d) {
  const size_t need = sizeof(struct record) + kMaxPacket;
  const size_t head = atomic_load_explicit(&d->head, memory_order_acquire);
  const size_t tail = atomic_load_explicit(&d->tail, memory_order_relaxed);
  if (tail >= head) {
    if (d->ring_size - tail >= need + sizeof(struct record)) return (struct record*)(d->ring + tail);
    // Wrap only if the start has room: the tail never catches the head.
    if (head > need) {
      ((struct record*)(d->ring + tail))->length = kWrap;
      atomic_store_explicit(&d->tail, 0, memory_order_release);
      return (struct record*)d->ring;
    }
    return NULL;
  }
  if (head - tail > need) return (struct record*)(d->ring + tail);
  return NULL;
}

static void sleep_until(int64_t due) {
  struct timespec t = {due / 1000000000, due % 1000000000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
  }
}

static void* write_packets(void* arg) {
  struct direction* d = arg;
  for (;;) {
    size_t head = atomic_load_explicit(&d->head, memory_order_relaxed);
    const size_t tail = atomic_load_explicit(&d->tail, memory_order_acquire);
    if (head == tail) {
      // A packet that comes now is due a one-way delay from now at the
      // earliest, so nothing is missed by sleeping until then.
      const int64_t nap = d->delay_ns > 50000 ? d->delay_ns : 50000;
      sleep_until(now_ns() + nap);
      continue;
    }
    struct record* r = (struct record*)(d->ring + head);
    if (r->length == kWrap) {
      atomic_store_explicit(&d->head, 0, memory_order_release);
      continue;
    }
    if (r->due_ns > now_ns()) sleep_until(r->due_ns);
    if (write(d->to, r + 1, r->length) == (ssize_t)r->length) {
      count(&d->delivered, 1);
      count(&d->bytes_delivered, r->length);
    } else {
      count(&d->write_errors, 1);
    }
    head += padded(sizeof(struct record) + r->length);
    atomic_store_explicit(&d->head, head, memory_order_release);
  }
  return NULL;
}

// Decides a packet's fate; true if it goes on (its record then filled in).
static int take(struct direction* d, struct record* r, size_t length, int64_t now) {
  count(&d->packets_in, 1);
  count(&d->bytes_in, length);
  if (d->loss != 0 && next_random(d) < d->loss) {
    count(&d->lost, 1);
    return 0;
  }
  // Bytes still waiting in the bottleneck: its backlog in time at the rate.
  const int64_t backlog_ns = d->last_depart_ns > now ? d->last_depart_ns - now : 0;
  const uint64_t backlog_bytes = (uint64_t)((double)backlog_ns * (double)d->rate / 8e9);
  if (backlog_bytes + length > d->queue_bytes) {
    count(&d->queue_drops, 1);
    return 0;
  }
  const int64_t start = d->last_depart_ns > now ? d->last_depart_ns : now;
  d->last_depart_ns = start + (int64_t)((uint64_t)length * 8000000000ULL / d->rate);
  r->due_ns = d->last_depart_ns + d->delay_ns;
  r->length = (uint32_t)length;
  return 1;
}

static void* read_packets(void* arg) {
  struct direction* d = arg;
  char* discard = malloc(kMaxPacket);  // where a packet goes that the ring has no room for
  for (;;) {
    struct record* r = reserve(d);
    char* into = r ? (char*)(r + 1) : discard;
    const ssize_t got = read(d->from, into, kMaxPacket);
    if (got <= 0) {
      if (got < 0 && errno != EINTR && errno != EAGAIN) {
        perror("read");
        exit(1);
      }
      continue;
    }
    // Stamped as it comes: the bottleneck's clock is its arrival.
    const int64_t now = now_ns();
    if (!r) {
      count(&d->packets_in, 1);
      count(&d->bytes_in, (uint64_t)got);
      count(&d->ring_drops, 1);
      continue;
    }
    if (take(d, r, (size_t)got, now)) {
      const size_t tail = atomic_load_explicit(&d->tail, memory_order_relaxed);
      atomic_store_explicit(&d->tail, tail + padded(sizeof(struct record) + (size_t)got), memory_order_release);
    }
  }
  return NULL;
}

static int open_tun_in(const char* netns) {
  const int ns = open(netns, O_RDONLY | O_CLOEXEC);
  if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
    perror(netns);
    exit(1);
  }
  close(ns);
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  strcpy(ifr.ifr_name, "line0");
  if (fd < 0 || ioctl(fd, TUNSETIFF, &ifr) != 0) {
    perror("/dev/net/tun");
    exit(1);
  }
  return fd;
}

static void print_counters(const struct direction* d) {
  printf("%s: in %llu packets %llu bytes, lost %llu, queue drops %llu, ring drops %llu, delivered %llu packets %llu bytes, "
         "write errors %llu\n",
         d->name, (unsigned long long)d->packets_in, (unsigned long long)d->bytes_in, (unsigned long long)d->lost,
         (unsigned long long)d->queue_drops, (unsigned long long)d->ring_drops, (unsigned long long)d->delivered,
         (unsigned long long)d->bytes_delivered, (unsigned long long)d->write_errors);
}

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s NETNS_A NETNS_B RATE_BIT_S RTT_MS LOSS_PERCENT [QUEUE_BYTES [SEED]]\n", argv[0]);
    return 2;
  }
  const uint64_t rate = strtoull(argv[3], NULL, 10);
  const double rtt_ms = atof(argv[4]);
  const double loss_percent = atof(argv[5]);
  const uint64_t bdp = (uint64_t)((double)rate / 8 * rtt_ms / 1000);
  uint64_t queue = argc > 6 ? strtoull(argv[6], NULL, 10) : bdp;
  if (queue < 64 * 1500) queue = 64 * 1500;  // a short round trip still gets a real buffer
  const uint64_t seed = argc > 7 ? strtoull(argv[7], NULL, 10) : (uint64_t)now_ns();
  if (rate == 0 || loss_percent < 0 || loss_percent >= 100) {
    fprintf(stderr, "bad rate or loss\n");
    return 2;
  }
  // Wake at the due time, not up to 50 us later (the default slack).
  prctl(PR_SET_TIMERSLACK, 1UL);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGUSR1);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, NULL);

  const int a = open_tun_in(argv[1]);
  const int b = open_tun_in(argv[2]);
  static struct direction ways[2];
  for (int i = 0; i < 2; ++i) {
    struct direction* d = &ways[i];
    d->name = i == 0 ? "a to b" : "b to a";
    d->from = i == 0 ? a : b;
    d->to = i == 0 ? b : a;
    d->rate = rate;
    d->delay_ns = (int64_t)(rtt_ms * 1e6 / 2);
    d->loss = (uint64_t)(loss_percent / 100 * 18446744073709551616.0);
    d->queue_bytes = queue;
    d->rng = seed * 2 + 1 + (uint64_t)i * 0x9E3779B97F4A7C15ULL;
    // Everything in the queue and on the wire, with room for the records of
    // small packets (a 40-byte ACK carries 16 bytes of record), and a margin.
    d->ring_size = (size_t)((queue + (double)rate / 8 * rtt_ms / 2000) * 2.5) + (8u << 20);
    d->ring = malloc(d->ring_size);
    if (!d->ring) {
      perror("malloc");
      return 1;
    }
  }
  for (int i = 0; i < 4; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, i < 2 ? read_packets : write_packets, &ways[i % 2]) != 0) {
      perror("pthread_create");
      return 1;
    }
  }
  printf("ready: %llu bit/s, round trip %.3f ms, loss %.3f %% each way, queue %llu bytes\n", (unsigned long long)rate,
         rtt_ms, loss_percent, (unsigned long long)queue);
  fflush(stdout);
  for (;;) {
    int signal = 0;
    sigwait(&signals, &signal);
    print_counters(&ways[0]);
    print_counters(&ways[1]);
    fflush(stdout);
    if (signal != SIGUSR1) return 0;
  }
}
