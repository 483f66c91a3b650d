#!/usr/bin/env python3
"""Loopback HTTP/HTTPS server for the host HTTP client's tests.

Usage: loopback_http_server.py [--cert FILE --key FILE] [--lifetime SECONDS]
Listens on 127.0.0.1 on a free port, prints the port on the first line of stdout, and serves
until it is killed or its lifetime (default 60 s) runs out.

Routes:
  /echo...                 200, body: request line, raw header lines and ALPN as JSON
  /status/<code>           <code> with a short body ("location" omitted)
  /head-then-stall/<code>  <code> with content-length 1000000, a few bytes, then a stall
  /redirect/<n>            302 to /redirect/<n-1>; /redirect/0 answers 200 "arrived"
  /to?<target>             302 with "location: <target>" (the raw query)
  /bytes/<hex>[?type=...]  200 with those bytes, optional content-type
  /gzip                    200 with a gzip-compressed body and content-encoding: gzip
  /truncated               200 with content-length 100 and 10 bytes, then close
  /basic                   200 when "authorization" is Basic dXNlcjpwYSBzcw== (user "user",
                           password "pa ss"), else 401
"""
import argparse
import gzip
import json
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response_only(code)
        for name, value in headers:
            self.send_header(name, value)
        if code not in (204, 304):
            self.send_header("content-length", str(len(body)))
        self.send_header("connection", "close")
        self.end_headers()
        if code not in (204, 304):
            self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        path, _, query = self.path.partition("?")
        parts = path.strip("/").split("/")
        if parts[0] == "echo":
            raw = [line.decode("latin-1").rstrip("\r\n") for line in self.headers_raw]
            alpn = None
            if isinstance(self.connection, ssl.SSLSocket):
                alpn = self.connection.selected_alpn_protocol()
            body = json.dumps({"request_line": self.requestline, "headers": raw,
                               "alpn": alpn}).encode()
            self.reply(200, body, [("content-type", "application/json")])
        elif parts[0] == "status":
            self.reply(int(parts[1]), b"status body")
        elif parts[0] == "head-then-stall":
            self.send_response_only(int(parts[1]))
            self.send_header("content-length", "1000000")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            time.sleep(5)
            self.close_connection = True
        elif parts[0] == "redirect":
            n = int(parts[1])
            if n == 0:
                self.reply(200, b"arrived")
            else:
                self.reply(302, b"", [("location", "/redirect/%d" % (n - 1))])
        elif parts[0] == "to":
            self.reply(302, b"", [("location", urllib.parse.unquote(query))])
        elif parts[0] == "bytes":
            headers = []
            params = urllib.parse.parse_qs(query)
            if "type" in params:
                headers.append(("content-type", params["type"][0]))
            self.reply(200, bytes.fromhex(parts[1] if len(parts) > 1 else ""), headers)
        elif parts[0] == "gzip":
            self.reply(200, gzip.compress(b'{"version":"1.2.0"}', mtime=0),
                       [("content-encoding", "gzip"), ("content-type", "application/json")])
        elif parts[0] == "truncated":
            self.send_response_only(200)
            self.send_header("content-length", "100")
            self.send_header("connection", "close")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "announced":
            # /announced/<length>/<count>: announces <length> (or nothing for "none") and sends
            # <count> bytes, then closes the connection.
            self.send_response_only(200)
            if parts[1] != "none":
                self.send_header("content-length", parts[1])
            self.send_header("connection", "close")
            self.end_headers()
            count = int(parts[2])
            self.wfile.write((bytes(range(251)) * (count // 251 + 1))[:count])
            self.wfile.flush()
            self.close_connection = True
        elif parts[0] == "basic":
            if self.headers.get("authorization") == "Basic dXNlcjpwYSBzcw==":
                self.reply(200, b"welcome")
            else:
                self.reply(401, b"")
        else:
            self.reply(404, b"no such route")

    def parse_request(self):
        ok = super().parse_request()
        # Keep the header lines exactly as they came (names, case, order).
        self.headers_raw = [
            ("%s: %s" % (k, v)).encode("latin-1") for k, v in self.headers.raw_items()
        ] if ok else []
        return ok


class Server(socketserver.ThreadingMixIn, HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=60)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # Server preference: a client that offered h2 would get it.
        context.set_alpn_protocols(["h2", "http/1.1"])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
