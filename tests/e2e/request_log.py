#!/usr/bin/env python3
"""Questions the end-to-end test asks of the loopback peer's request log (update_peer.py).

Usage: request_log.py <log> <question> [program]
  requests                  every request as "METHOD path (client)", one a line
  refused-before-manifest   true when <program> broke off a TLS handshake before the first
                            request for the manifest: inside the program only the updater
                            service trusts the system's store, which lacks the test CA
  fresh-manifest            true when <program> asked for the manifest with a millisecond
                            cache-buster of about now and both no-cache headers
  installer-by              true when every request for an installer came from <program>
The answer to a true/false question is the exit status.
"""
import json
import re
import sys
import time


def events(path):
    with open(path) as log:
        for line in log:
            yield json.loads(line)


def requests(path):
    return (e for e in events(path) if e["event"] == "request")


def is_manifest(event):
    return event["path"].startswith("/downloads/update.json")


def main():
    path, question = sys.argv[1], sys.argv[2]
    program = sys.argv[3] if len(sys.argv) > 3 else None

    if question == "requests":
        for event in requests(path):
            print(event["method"], event["path"], f"({event.get('client')})")
        return 0

    if question == "refused-before-manifest":
        for event in events(path):
            if event["event"] == "tls-refused" and event.get("client") == program:
                return 0
            if event["event"] == "request" and is_manifest(event):
                return 1
        return 1

    if question == "fresh-manifest":
        now = time.time() * 1000
        for event in requests(path):
            match = re.fullmatch(r"/downloads/update\.json\?_=(\d+)", event["path"])
            if not match or event["method"] != "GET" or event.get("client") != program:
                continue
            headers = event["headers"]
            if (abs(int(match.group(1)) - now) < 10 * 60 * 1000
                    and headers.get("cache-control") == "no-cache"
                    and headers.get("pragma") == "no-cache"):
                return 0
        return 1

    if question == "installer-by":
        downloads = [e for e in requests(path)
                     if e["path"].startswith("/downloads/") and not is_manifest(e)]
        return 0 if downloads and all(e.get("client") == program for e in downloads) else 1

    print(f"request_log: unknown question {question}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
