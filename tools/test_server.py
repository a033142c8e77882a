#!/usr/bin/env python3
"""The release server of the tests, the demo and the benchmarks: HTTPS/1.1 on
127.0.0.1, serving a folder, with faults that the tests switch on per path.

    test_server.py --root DIR --certs CERTDIR [--host 127.0.0.1] [--port N] [--ignore-stdin]

Listens on ephemeral ports: the main one with server.pem (issued by the root
the tests trust), one with other-server.pem (issued by a root nobody trusts),
one that never accepts, a CONNECT proxy, one that serves the same folder
with the same rules over HTTP/2 (offered through ALPN, with server.pem; to a
client that asks for HTTP/1.1 alone, over that), and
one that serves them over plain HTTP (for what Windows fetches itself, such
as a proxy script, which can't know the tests' root).
Prints "ready MAIN UNTRUSTED BLACKHOLE PROXY HTTP2 PLAIN" and serves until SIGTERM,
SIGINT or the end of its stdin, so a test that dies takes the server with it.

Control requests, on either port, always answered with JSON:
    POST /_control/rule    {"path": "/x", "action": A, "times": N, ...}
    POST /_control/reset   drops every rule, count and log
    GET  /_control/count?path=/x   {"count": N}
    GET  /_control/log?path=/x     {"requests": [{"query": q, "headers": {...}}]}
Every connection that makes a request other than a control request is
counted once, under the path "CONNECTION"; the most such connections open at
once are the count of "CONNECTIONS_AT_ONCE".
The action "gather" holds each request it meets until "count" requests of
its "group" (the rule's path unless named) have arrived, or "seconds"
(default 30) have passed, and then answers it as usual: a test can so know
that the client had that many requests on their way at once. Over HTTP/1.1, each answer is
counted again under "SENT" and its path (e.g. "SENT/x") once the server has
put on the wire all it will send of it before any stall: a test that must act
only once the client can have the answer, or the start of a body that then
stalls, waits for that count.
"""
import argparse
import json
import os
import select
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
from urllib.parse import parse_qs, unquote, urlsplit

CHUNK = 256 * 1024
MAX_LINE = 65536
# Keeps a benchmark that hammers one path from growing the log without bound;
# the tests look at the first few requests only.
LOG_LIMIT = 1000
REASONS = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found",
           500: "Internal Server Error", 503: "Service Unavailable"}
ACTIONS = {"status", "body", "stall_headers", "stall_body", "truncate", "corrupt",
           "big_header", "interim_headers", "redirect", "redirect_loop", "close", "trickle", "reset",
           "logon", "inspect", "gather"}
# An NTLM challenge (type 2) of the proxy's choosing: Unicode, NTLM, target
# information with only its end marker, a fixed server challenge.
NTLM_CHALLENGE = __import__("base64").b64encode(
    b"NTLMSSP\0" + (2).to_bytes(4, "little")
    + (0).to_bytes(2, "little") * 2 + (48).to_bytes(4, "little")   # target name: empty, at 48
    + (0x00808205).to_bytes(4, "little")                            # flags
    + bytes.fromhex("0123456789abcdef") + bytes(8)                  # challenge, reserved
    + (4).to_bytes(2, "little") * 2 + (48).to_bytes(4, "little")   # target information: 4 bytes at 48
    + bytes(8)                                                      # version
    + bytes(4))                                                     # MsvAvEOL
# A client that names this server so (through SNI) gets a failed TLS handshake.
REFUSED_NAME_PREFIX = "tls-refused."


class Drop(Exception):
    """Ends the connection without another byte."""


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.arrived = threading.Condition(self.lock)
        self.reset()

    def reset(self):
        with self.lock:
            self.rules = {}   # path -> [[rule, remaining or 0 for forever], ...]
            self.counts = {}
            self.logs = {}
            self.gathered = {}  # group -> requests arrived
            self.open = 0     # connections that made a request and are still open

    def connection_opened(self):
        with self.lock:
            self.counts["CONNECTION"] = self.counts.get("CONNECTION", 0) + 1
            self.open += 1
            self.counts["CONNECTIONS_AT_ONCE"] = max(self.counts.get("CONNECTIONS_AT_ONCE", 0), self.open)

    def connection_closed(self):
        with self.lock:
            self.open = max(self.open - 1, 0)

    def gather(self, rule, path):
        """Waits until the rule's group has had its count of requests."""
        group, count = rule.get("group", path), int(rule.get("count", 1))
        end = time.monotonic() + float(rule.get("seconds", 30))
        with self.arrived:
            self.gathered[group] = self.gathered.get(group, 0) + 1
            self.arrived.notify_all()
            while self.gathered.get(group, 0) < count and time.monotonic() < end:
                self.arrived.wait(end - time.monotonic())

    def add_rule(self, rule):
        with self.lock:
            self.rules.setdefault(rule["path"], []).append([rule, int(rule.get("times") or 0)])

    def record_sent(self, path):
        with self.lock:
            key = "SENT" + path
            self.counts[key] = self.counts.get(key, 0) + 1

    def record(self, path, query, headers):
        """Counts a request and returns the rule it meets, if any."""
        with self.lock:
            self.counts[path] = self.counts.get(path, 0) + 1
            log = self.logs.setdefault(path, [])
            if len(log) < LOG_LIMIT:
                log.append({"query": query, "headers": headers})
            pending = self.rules.get(path)
            if not pending:
                return None
            entry = pending[0]
            if entry[1] > 0:
                entry[1] -= 1
                if entry[1] == 0:
                    pending.pop(0)
            return entry[0]


class Connection:
    def __init__(self, server, sock):
        self.server = server
        self.sock = sock
        self.reader = sock.makefile("rb")
        self.counted = False
        self.serving = None  # the path of the answer in progress, none for control requests

    def send(self, code, headers=(), body=b"", chunked=False):
        head = [f"HTTP/1.1 {code} {REASONS.get(code, 'Status')}"]
        head.append("Transfer-Encoding: chunked" if chunked else f"Content-Length: {len(body)}")
        head += [f"{k}: {v}" for k, v in headers]
        if chunked:
            # No length up front: the client learns the size only as it reads.
            body = b"".join(b"%x\r\n%s\r\n" % (len(body[i:i + 512]), body[i:i + 512])
                            for i in range(0, len(body), 512)) + b"0\r\n\r\n"
        self.sock.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body)
        self.sent()

    def sent(self):
        if self.serving is not None:
            self.server.state.record_sent(self.serving)

    def send_json(self, value, code=200):
        self.send(code, [("Content-Type", "application/json")], json.dumps(value).encode())

    def read_request(self):
        line = self.reader.readline(MAX_LINE)
        if not line:
            return None
        parts = line.decode("latin-1").split()
        if len(parts) != 3:
            raise Drop()
        headers = {}
        while True:
            line = self.reader.readline(MAX_LINE).decode("latin-1").rstrip("\r\n")
            if not line:
                break
            name, _, value = line.partition(":")
            name, value = name.strip().lower(), value.strip()
            headers[name] = f"{headers[name]}, {value}" if name in headers else value
        body = self.reader.read(int(headers.get("content-length", 0) or 0))
        return parts[0].upper(), parts[1], parts[2].upper(), headers, body

    def run(self):
        while True:
            request = self.read_request()
            if request is None:
                return
            method, target, version, headers, body = request
            keep = version == "HTTP/1.1" and "close" not in headers.get("connection", "").lower()
            url = urlsplit(target)
            path = unquote(url.path)
            if path.startswith("/_control/"):
                self.serving = None
                self.control(path, url.query, body)
            else:
                if not self.counted:
                    self.counted = True
                    self.server.state.connection_opened()
                self.serving = path
                self.serve(method, target, path, url.query, headers)
            if not keep:
                return

    def control(self, path, query, body):
        state = self.server.state
        try:
            if path == "/_control/reset":
                state.reset()
                return self.send_json({"ok": True})
            if path == "/_control/rule":
                rule = json.loads(body or b"{}")
                if (not isinstance(rule, dict) or not isinstance(rule.get("path"), str)
                        or rule.get("action") not in ACTIONS):
                    return self.send_json({"error": "needs a path and a known action"}, 400)
                state.add_rule(rule)
                return self.send_json({"ok": True})
            if path in ("/_control/count", "/_control/log"):
                which = parse_qs(query).get("path", [""])[0]
                with state.lock:
                    if path.endswith("count"):
                        return self.send_json({"count": state.counts.get(which, 0)})
                    return self.send_json({"requests": list(state.logs.get(which, []))})
        except (ValueError, TypeError) as error:
            return self.send_json({"error": str(error)}, 400)
        self.send_json({"error": "no such control request"}, 404)

    def file_for(self, path):
        root = self.server.root
        try:
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        except ValueError:  # a NUL in the path
            return None
        if full != root and full.startswith(root + os.sep) and os.path.isfile(full):
            return full
        return None

    def send_file(self, file, size, limit=None, flip=None, head=False):
        self.sock.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {size}\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n".encode())
        if head:
            return self.sent()
        limit = size if limit is None else min(limit, size)
        sent = 0
        with open(file, "rb") as f:
            while sent < limit:
                chunk = f.read(min(CHUNK, limit - sent))
                if not chunk:
                    raise Drop()  # the file shrank under us; the length is now a lie
                if flip is not None and sent <= flip < sent + len(chunk):
                    chunk = bytearray(chunk)
                    chunk[flip - sent] ^= 0xFF
                self.sock.sendall(chunk)
                sent += len(chunk)
        self.sent()

    def serve(self, method, target, path, query, headers):
        rule = self.server.state.record(path, query, headers)
        action = rule["action"] if rule else None
        if action == "gather":
            self.server.state.gather(rule, path)
        file = self.file_for(path)
        size = os.path.getsize(file) if file else 0
        if action in ("close", "reset"):  # HTTP/1.1 has no stream to reset
            raise Drop()
        if action == "stall_headers":
            time.sleep(float(rule.get("seconds", 60)))
            raise Drop()
        if action == "status":
            code = int(rule.get("code", 503))
            return self.send(code, [("Content-Type", "text/plain")], f"status {code}\n".encode())
        if action == "body":
            if "body_hex" in rule:
                body, kind = bytes.fromhex(rule["body_hex"]), "application/octet-stream"
            else:
                body, kind = str(rule.get("body", "")).encode(), "text/plain; charset=utf-8"
            return self.send(200, [("Content-Type", rule.get("content_type", kind))], body,
                             chunked=bool(rule.get("chunked")))
        if action == "redirect":
            return self.send(302, [("Location", rule.get("location", "/"))])
        if action == "redirect_loop":
            port = self.sock.getsockname()[1]
            return self.send(302, [("Location", f"https://{self.server.host}:{port}{target}")])
        if action == "interim_headers":
            # Interim answers (100 Continue) before the real one, each with a
            # header block of its own, none too big alone.
            pad = "x" * int(rule.get("size", 60000))
            for _ in range(int(rule.get("count", 6))):
                self.sock.sendall(f"HTTP/1.1 100 Continue\r\nX-Pad: {pad}\r\n\r\n".encode())
            return self.send_file(file, size) if file else self.send(404, [("Content-Type", "text/plain")], b"")
        if action == "big_header":
            big = ("X-Big", "x" * int(rule.get("size", 70000)))
            body = open(file, "rb").read() if file else b""
            return self.send(200, [big, ("Content-Type", "application/octet-stream")], body)
        if file is None:
            return self.send(404, [("Content-Type", "text/plain")], b"not found\n")
        if action == "trickle":
            # The whole file, a few bytes at a time: a server that never stalls
            # long enough for a per-read timeout, yet never finishes.
            step, interval = int(rule.get("bytes", 100)), float(rule.get("interval", 1))
            data = open(file, "rb").read()
            self.sock.sendall(f"HTTP/1.1 200 OK\r\nContent-Length: {size}\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n".encode())
            for at in range(0, size, step):
                time.sleep(interval)
                self.sock.sendall(data[at:at + step])
            return self.sent()
        if action == "stall_body":
            self.send_file(file, size, limit=int(rule.get("bytes", 100)))
            time.sleep(float(rule.get("seconds", 60)))
            raise Drop()
        if action == "truncate":
            self.send_file(file, size, limit=int(rule.get("bytes", size // 2)))
            raise Drop()
        flip = int(rule.get("offset", size // 2)) if action == "corrupt" and size else None
        self.send_file(file, size, flip=flip, head=method == "HEAD")


class Http2Connection:
    """One HTTP/2 connection. Its thread alone reads and writes the socket;
    each request is answered by a thread of its own, which hands what it sends
    to the connection's queue, so a stalled answer holds up no other stream."""

    def __init__(self, server, sock):
        import h2.config
        import h2.connection
        self.server = server
        self.sock = sock
        self.conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
        self.queue = []
        self.queue_lock = threading.Lock()
        self.outgoing = {}  # stream id -> [bytearray of data, end once sent]
        self.closing = False
        self.counted = False

    def put(self, *operation):
        with self.queue_lock:
            self.queue.append(operation)

    def run(self):
        import h2.events
        import h2.exceptions
        self.conn.initiate_connection()
        self.sock.sendall(self.conn.data_to_send())
        self.sock.settimeout(0.01)
        while not self.closing:
            try:
                data = self.sock.recv(65536)
                if not data:
                    return
            except TimeoutError:
                data = None
            if data:
                for event in self.conn.receive_data(data):
                    if isinstance(event, h2.events.RequestReceived):
                        if not self.counted:
                            self.counted = True
                            self.server.state.connection_opened()
                        headers = {k.decode(): v.decode() for k, v in event.headers}
                        threading.Thread(target=self.answer, args=(event.stream_id, headers), daemon=True).start()
                    elif isinstance(event, h2.events.StreamReset):
                        self.outgoing.pop(event.stream_id, None)
                    elif isinstance(event, h2.events.ConnectionTerminated):
                        return
            with self.queue_lock:
                queue, self.queue = self.queue, []
            for operation in queue:
                try:
                    self.apply(*operation)
                except h2.exceptions.StreamClosedError:
                    self.outgoing.pop(operation[1], None)
            if self.closing:
                return
            self.pump()
            self.sock.sendall(self.conn.data_to_send())

    def apply(self, kind, stream_id=None, value=None, end=False):
        if kind == "headers":
            self.conn.send_headers(stream_id, value, end_stream=end)
        elif kind == "data":
            entry = self.outgoing.setdefault(stream_id, [bytearray(), False])
            entry[0] += value
            entry[1] = end
        elif kind == "reset":
            self.outgoing.pop(stream_id, None)
            self.conn.reset_stream(stream_id, error_code=2)  # INTERNAL_ERROR
        elif kind == "close":
            self.closing = True

    def pump(self):
        """Sends what flow control allows of each stream's queued data."""
        for stream_id, entry in list(self.outgoing.items()):
            data, end = entry
            while data:
                room = min(self.conn.local_flow_control_window(stream_id), self.conn.max_outbound_frame_size)
                if room <= 0:
                    break
                self.conn.send_data(stream_id, bytes(data[:room]))
                del data[:room]
            if not data and end:
                self.conn.end_stream(stream_id)
                del self.outgoing[stream_id]

    def respond(self, stream_id, code, headers=(), body=b"", end=True):
        self.put("headers", stream_id, [(":status", str(code)), ("content-length", str(len(body)))] + list(headers))
        self.put("data", stream_id, body, end)

    def answer(self, stream_id, headers):
        target = headers.get(":path", "/")
        url = urlsplit(target)
        path = unquote(url.path)
        rule = self.server.state.record(path, url.query, {k: v for k, v in headers.items() if not k.startswith(":")})
        action = rule["action"] if rule else None
        if action == "gather":
            self.server.state.gather(rule, path)
        file = Connection.file_for(self, path)
        data = open(file, "rb").read() if file else b""
        if action == "close":
            return self.put("close")
        if action == "stall_headers":
            time.sleep(float(rule.get("seconds", 60)))
            return self.put("reset", stream_id)
        if action == "status":
            code = int(rule.get("code", 503))
            return self.respond(stream_id, code, [("content-type", "text/plain")], f"status {code}\n".encode())
        if action == "body":
            body = bytes.fromhex(rule["body_hex"]) if "body_hex" in rule else str(rule.get("body", "")).encode()
            return self.respond(stream_id, 200, [], body)
        if action == "redirect":
            return self.respond(stream_id, 302, [("location", rule.get("location", "/"))])
        if file is None:
            return self.respond(stream_id, 404, [("content-type", "text/plain")], b"not found\n")
        head = [(":status", "200"), ("content-length", str(len(data))), ("content-type", "application/octet-stream")]
        if action in ("stall_body", "truncate", "reset"):
            self.put("headers", stream_id, head)
            self.put("data", stream_id, data[:int(rule.get("bytes", len(data) // 2 if action != "stall_body" else 100))])
            if action == "stall_body":
                time.sleep(float(rule.get("seconds", 60)))
                return self.put("reset", stream_id)
            # A cut body ends the whole connection, as a dropped link does; a
            # reset ends its stream only.
            time.sleep(0.2)
            return self.put("close" if action == "truncate" else "reset", stream_id)
        if action == "corrupt" and data:
            at = int(rule.get("offset", len(data) // 2))
            data = data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
        self.put("headers", stream_id, head)
        self.put("data", stream_id, data, True)


def read_proxy_request(reader):
    """The request line's words and the headers, by lower-case name, of one
    request to the proxy."""
    request = reader.readline(MAX_LINE).decode("latin-1").split()
    headers = {}
    while True:
        line = reader.readline(MAX_LINE).decode("latin-1").strip()
        if not line:
            break
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return request, headers


def refuse_named(_sock, server_name, _context):
    if server_name and server_name.startswith(REFUSED_NAME_PREFIX):
        return ssl.ALERT_DESCRIPTION_HANDSHAKE_FAILURE
    return None


class Server:
    def __init__(self, args):
        self.root = os.path.realpath(args.root)
        self.certs = args.certs
        self.host = args.host
        self.verbose = args.verbose
        self.state = State()
        self.listeners = []
        for name, port in (("server", args.port), ("other-server", 0)):
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(args.certs, name + ".pem"),
                                    os.path.join(args.certs, name + ".key"))
            context.set_alpn_protocols(["http/1.1"])
            context.sni_callback = refuse_named
            listener = socket.create_server((args.host, port), backlog=256)
            self.listeners.append((listener, context))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"))
        # HTTP/1.1 too, as a real server offers it, for a client that asks for it alone.
        context.set_alpn_protocols(["h2", "http/1.1"])
        self.http2 = (socket.create_server((args.host, 0), backlog=256), context)
        self.plain = socket.create_server((args.host, 0), backlog=64)
        # A port that never takes a connection: its one-place queue is filled
        # by our own sockets, so the kernel drops every further SYN and the
        # client's connect timeout runs out.
        self.proxy = socket.create_server((args.host, 0), backlog=64)
        self.blackhole = socket.create_server((args.host, 0), backlog=0)
        self.fillers = []
        for _ in range(3):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex(self.blackhole.getsockname())
            self.fillers.append(filler)

    def ports(self):
        return ([listener.getsockname()[1] for listener, _ in self.listeners]
                + [self.blackhole.getsockname()[1], self.proxy.getsockname()[1], self.http2[0].getsockname()[1],
                   self.plain.getsockname()[1]])

    def start(self):
        for listener, context in self.listeners:
            threading.Thread(target=self.accept, args=(listener, context), daemon=True).start()
        threading.Thread(target=self.accept_proxy, daemon=True).start()
        threading.Thread(target=self.accept, args=self.http2 + (Http2Connection,), daemon=True).start()
        threading.Thread(target=self.accept, args=(self.plain, None), daemon=True).start()

    def accept_proxy(self):
        while True:
            try:
                sock, _ = self.proxy.accept()
            except OSError:
                return
            threading.Thread(target=self.tunnel, args=(sock,), daemon=True).start()

    def tunnel(self, client):
        """A plain CONNECT proxy, counted and logged under the path "CONNECT".
        It tunnels to this machine only, whatever host the client names."""
        try:
            reader = client.makefile("rb")
            request, headers = read_proxy_request(reader)
            target = request[1] if len(request) == 3 and request[0] == "CONNECT" else ""
            rule = self.state.record("CONNECT", target, headers)
            if rule and rule["action"] == "status":
                client.sendall(b"HTTP/1.1 %d Refused\r\nContent-Length: 0\r\n\r\n" % int(rule.get("code", 403)))
                return
            if rule and rule["action"] == "logon":
                self.ask_for_logon(client, reader, headers)
                return
            if rule and rule["action"] == "inspect":
                client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                self.inspect(client, target)
                return
            port = int(target.rpartition(":")[2]) if target else 0
            upstream = socket.create_connection((self.host, port))
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            def pump(source, sink):
                try:
                    while data := source.recv(65536):
                        sink.sendall(data)
                except OSError:
                    pass
                finally:
                    sink.close()
            threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
            pump(client, upstream)
        except (OSError, ValueError, IndexError):
            pass
        finally:
            client.close()

    def inspect(self, client, target):
        """A proxy that opens the tunnelled TLS, as a company's network or a
        security program's web shield does: the client gets a certificate of
        the inspection root's, and the proxy speaks TLS to the server itself."""
        inbound = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        inbound.load_cert_chain(os.path.join(self.certs, "inspection-server.pem"),
                                os.path.join(self.certs, "inspection-server.key"))
        inbound.set_alpn_protocols(["http/1.1"])
        outbound = ssl.create_default_context(cafile=os.path.join(self.certs, "root.pem"))
        outbound.set_alpn_protocols(["http/1.1"])
        port = int(target.rpartition(":")[2])
        with inbound.wrap_socket(client, server_side=True) as near, \
                outbound.wrap_socket(socket.create_connection((self.host, port)),
                                     server_hostname="127.0.0.1") as far:
            ends = {near: far, far: near}
            while True:
                ready = [end for end in ends if end.pending()]
                if not ready:
                    ready, _, _ = select.select(list(ends), [], [], 300)
                    if not ready:
                        return
                for end in ready:
                    data = end.recv(65536)
                    if not data:
                        return
                    ends[end].sendall(data)

    def ask_for_logon(self, client, reader, headers):
        """A proxy that wants the client's Windows logon: asks for NTLM,
        answers a first NTLM message with a challenge of its own, and
        lets nothing through. Every request of the connection is logged under
        "CONNECT", so a test sees what the client offered."""
        while True:
            offered = headers.get("proxy-authorization", "")
            if offered.startswith("NTLM ") and not offered.startswith("NTLM TlRMTVNTUAAD"):
                asks = [b"NTLM " + NTLM_CHALLENGE]
            elif not offered:
                asks = [b"NTLM"]
            else:
                client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n"
                               b"Connection: close\r\n\r\n")
                return
            client.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                           + b"".join(b"Proxy-Authenticate: " + ask + b"\r\n" for ask in asks)
                           + b"Content-Length: 0\r\n\r\n")
            request, headers = read_proxy_request(reader)
            if not request:
                return
            self.state.record("CONNECT", request[1] if len(request) == 3 else "", headers)

    def accept(self, listener, context, kind=Connection):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=self.handle, args=(sock, context, kind), daemon=True).start()

    def handle(self, raw, context, kind):
        # The handshake happens here, not in accept(), so that a client that
        # connects and says nothing holds up no one but itself.
        connection = None
        try:
            raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            raw.settimeout(300)
            if context is None:
                connection = kind(self, raw)
                connection.run()
            else:
                with context.wrap_socket(raw, server_side=True) as sock:
                    if kind is Http2Connection and sock.selected_alpn_protocol() != "h2":
                        kind = Connection
                    connection = kind(self, sock)
                    connection.run()
        except (Drop, OSError, ValueError) as error:
            if self.verbose and not isinstance(error, Drop):
                print(f"test_server: {error!r}", file=sys.stderr)
        except Exception:
            traceback.print_exc()
        finally:
            if connection is not None and connection.counted:
                self.state.connection_closed()
            raw.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True, help="folder to serve")
    parser.add_argument("--certs", required=True, help="output folder of make_test_certs.sh")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0,
                        help="main port, for a program built for one address (default: any free port)")
    parser.add_argument("--ignore-stdin", action="store_true",
                        help="keep serving at the end of stdin (for shells that give /dev/null)")
    parser.add_argument("--verbose", action="store_true", help="report connection errors")
    args = parser.parse_args()

    server = Server(args)
    stop = threading.Event()
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, lambda *_: stop.set())
    if not args.ignore_stdin:
        def watch_stdin():
            try:
                while sys.stdin.buffer.read1(4096):
                    pass
            except (OSError, ValueError, AttributeError):
                pass
            stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()
    server.start()
    print("ready %d %d %d %d %d %d" % tuple(server.ports()), flush=True)
    while not stop.wait(0.5):
        pass
    for listener, _ in server.listeners:
        listener.close()
    # Stalled connections sleep in their threads; there is nothing of theirs to
    # finish, and waiting for them would hang the test that stops us.
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    main()
