#!/usr/bin/env python3
"""Loopback HTTPS peer of the end-to-end update test: the maker's update endpoint and download
host, and the service's server as far as a signed-out page reaches it.

Usage: update_peer.py --port N --root DIR --cert FILE --key FILE --log FILE [--lifetime S]

Listens on 127.0.0.1:N only; with N 0 the system picks a free port. When the port is taken it
says so on stderr and exits with 3. Once listening it writes "ready <port>" to stdout. Serves
until killed or until its lifetime (default 300 s) runs out. The files of the root are read at
each request, so the test changes what it serves by rewriting them. Every request is appended to the log as one JSON line
{"event": "request", "method", "path", "client", "headers", "body"}; a TLS handshake that the client
broke off (a client that does not trust the test CA) is logged as
{"event": "tls-refused", "client", "error"}. "client" names the process that made the
connection (its /proc comm), or null when it could not be told.

Routes:
  GET  /downloads/update.json[?query]  the file update.json of the root
  GET  /downloads/<name>               the file <name> of the root
  POST /api/version (and its OPTIONS)  {"currentVersion": the file current-version of the root},
                                       404 while there is no such file
  POST /api/<anything else>            404
  GET  /ws                             the session socket: accepted, then closed with 4002
                                       (no session), which shows the sign-in form
"""
import argparse
import base64
import errno
import hashlib
import json
import os
import ssl
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WEBSOCKET_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
NO_SESSION_CLOSE_CODE = 4002


def loopback_socket_inode(client_port, server_port):
    """The inode of the client's end of a loopback connection, from the kernel's table."""
    wanted_local = "0100007F:%04X" % client_port
    wanted_remote = "0100007F:%04X" % server_port
    with open("/proc/net/tcp") as table:
        next(table)
        for line in table:
            fields = line.split()
            if fields[1] == wanted_local and fields[2] == wanted_remote:
                return fields[9]
    return None


def client_program(client_port, server_port):
    """Name of the process that holds the client's end of the connection, or None: it tells the
    program's own requests from those of the web engine's network process."""
    try:
        inode = loopback_socket_inode(client_port, server_port)
    except OSError:
        return None
    if not inode:
        return None
    target = f"socket:[{inode}]"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == target:
                    with open(f"/proc/{pid}/comm") as comm:
                        return comm.read().strip()
        except OSError:
            continue
    return None


class Peer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, root, context, log):
        self.root = root
        self.context = context
        self.log_path = log
        self.log_lock = threading.Lock()
        super().__init__(("127.0.0.1", port), Handler)

    def log_event(self, event):
        with self.log_lock, open(self.log_path, "a") as log:
            log.write(json.dumps(event) + "\n")

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so that a client that refuses the
        # certificate is logged and holds up nobody else.
        request.settimeout(15)
        client = client_program(client_address[1], self.server_address[1])
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.log_event({"event": "tls-refused", "client": client, "error": str(error)})
            return
        tls.client_program = client
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=None):
        self.server.log_event({"event": "request", "method": self.command, "path": self.path,
                               "client": getattr(self.connection, "client_program", None),
                               "headers": {k.lower(): v for k, v in self.headers.items()},
                               "body": body})

    def reply(self, code, body=b"", content_type="application/octet-stream", extra=()):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.close_connection = True

    def root_file(self, name):
        if not name or "/" in name or name.startswith("."):
            return None
        path = os.path.join(self.server.root, name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def cors(self):
        origin = self.headers.get("Origin")
        if not origin:
            return []
        # The page's API client sends its credentials along, so the answer must allow them.
        return [("Access-Control-Allow-Origin", origin),
                ("Access-Control-Allow-Credentials", "true"),
                ("Access-Control-Allow-Headers",
                 self.headers.get("Access-Control-Request-Headers", "content-type")),
                ("Access-Control-Allow-Methods", "POST, OPTIONS"),
                ("Vary", "Origin")]

    def do_GET(self):
        self.record()
        path = self.path.partition("?")[0]
        if path == "/ws":
            self.refuse_session()
            return
        if path.startswith("/downloads/"):
            body = self.root_file(path[len("/downloads/"):])
            if body is not None:
                kind = "application/json" if path.endswith(".json") else "application/octet-stream"
                self.reply(200, body, kind)
                return
        self.reply(404, b"not found", "text/plain")

    def do_OPTIONS(self):
        self.record()
        self.reply(204 if self.path == "/api/version" else 404, b"", "text/plain", self.cors())

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, 1 << 20)) if length else b""
        self.record(body.decode(errors="replace"))
        current = self.root_file("current-version")
        if self.path != "/api/version" or current is None:
            self.reply(404, b"not found", "text/plain", self.cors())
            return
        current = current.decode().strip()
        self.reply(200, json.dumps({"currentVersion": current}).encode(), "application/json",
                   self.cors())

    def refuse_session(self):
        key = self.headers.get("Sec-WebSocket-Key")
        if not key or self.headers.get("Upgrade", "").lower() != "websocket":
            self.reply(400, b"websocket only", "text/plain")
            return
        accept = base64.b64encode(hashlib.sha1((key + WEBSOCKET_GUID).encode()).digest())
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        self.end_headers()
        # An unmasked close frame from the server: FIN + opcode 8, then the 2-byte code.
        self.wfile.write(bytes([0x88, 2]) + struct.pack("!H", NO_SESSION_CLOSE_CODE))
        self.wfile.flush()
        self.close_connection = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.cert, args.key)
    try:
        server = Peer(args.port, args.root, context, args.log)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f"update_peer: port {args.port} on 127.0.0.1 is taken", file=sys.stderr)
            sys.exit(3)
        raise
    stopper = threading.Timer(args.lifetime, server.shutdown)
    stopper.daemon = True
    stopper.start()
    print(f"ready {server.server_address[1]}", flush=True)
    server.serve_forever(poll_interval=0.2)


if __name__ == "__main__":
    main()
