#!/usr/bin/env python3
"""HTTPS (or, without --cert and --key, plain HTTP) loopback server for the updater's tests.

Usage: update_server.py --root DIR [--cert FILE --key FILE] --log FILE [--lifetime SECONDS]
Listens on 127.0.0.1 on a free port, prints the port on the first line of stdout, and serves
until it is killed or its lifetime (default 60 s) runs out. Every request is appended to the log
as one JSON line {"path", "accept", "user_agent"}.

Routes:
  /status/<code>      <code> with a short body (no body for 204)
  /to?<target>        302 with "Location: <target>" (the raw query) and a short body
  /chunked/<name>     200 with the file <name> of the root, chunked, no content-length
  /truncated/<name>   200 with the content-length of the file <name>, half of it, then close
  /huge-length        200 claiming a content-length of 10**15, a few bytes, then close
  /<name>[?query]     200 with the file <name> of the root and its content-length, else 404
"""
import argparse
import json
import os
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if code != 204:
            self.wfile.write(body)
        self.close_connection = True

    def read_root_file(self, name):
        path = os.path.join(self.server.root, name)
        if "/" in name or name.startswith(".") or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        with open(self.server.log, "a") as log:
            log.write(json.dumps({"path": self.path, "accept": self.headers.get("Accept"),
                                  "user_agent": self.headers.get("User-Agent")}) + "\n")
        path, _, query = self.path.partition("?")
        path = path.strip("/")
        if path == "to":
            self.reply(302, b"moved", [("Location", query)])
            return
        if path.startswith("status/"):
            self.reply(int(path[len("status/"):]), b"status body")
            return
        if path.startswith("chunked/"):
            body = self.read_root_file(path[len("chunked/"):])
            if body is None:
                self.reply(404, b"no such file")
                return
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for start in range(0, len(body), 4096):
                piece = body[start:start + 4096]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            self.close_connection = True
            return
        if path == "huge-length":
            self.send_response(200)
            self.send_header("Content-Length", str(10**15))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"!<arch>\n")
            self.close_connection = True
            return
        if path.startswith("truncated/"):
            body = self.read_root_file(path[len("truncated/"):]) or b""
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.close_connection = True
            return
        body = self.read_root_file(path)
        if body is None:
            self.reply(404, b"no such file")
        else:
            self.reply(200, body, [("Content-Type", "application/octet-stream")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=60)
    args = parser.parse_args()
    server = HTTPServer(("127.0.0.1", 0), Handler)
    server.root = args.root
    server.log = args.log
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    timer = threading.Timer(args.lifetime, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
