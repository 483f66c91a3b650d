#!/usr/bin/env python3
"""Questions the end-to-end test asks of the loopback peer's request log (update_peer.py).

Usage: request_log.py <log> <question> [arguments]
  requests                               every request as "METHOD path (client)", one a line
  updater-manifest <program> <agent>     true when <program> asked for the manifest exactly as
                                         configured (no query) with Accept application/json and
                                         the User-Agent <agent>: the updater service's check
  fresh-manifest <program>               true when <program> asked for the manifest with a
                                         millisecond cache-buster of about now and both no-cache
                                         headers: the page's own manifest check
  downloads <name>                       how many times /downloads/<name> was asked for
  downloaded-by <name> <program> <agent> true when every request for /downloads/<name> came from
                                         <program> with Accept application/octet-stream and the
                                         User-Agent <agent>, and there was one
  reported-version <version>             true when a page of that version opened the session
                                         socket (/ws?v=<version>) and asked the server's version
                                         endpoint with x-app-version <version>
  opened-session <version>               true when a page of that version opened the session
                                         socket (/ws?v=<version>)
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
    return [e for e in events(path) if e["event"] == "request"]


def header(event, name):
    return event["headers"].get(name)


def main():
    path, question, arguments = sys.argv[1], sys.argv[2], sys.argv[3:]
    seen = requests(path)

    if question == "requests":
        for event in seen:
            print(event["method"], event["path"], f"({event.get('client')})")
        return 0

    if question == "updater-manifest":
        program, agent = arguments
        return 0 if any(
            e["method"] == "GET" and e["path"] == "/downloads/update.json"
            and e.get("client") == program and header(e, "accept") == "application/json"
            and header(e, "user-agent") == agent for e in seen) else 1

    if question == "fresh-manifest":
        (program,) = arguments
        now = time.time() * 1000
        for event in seen:
            match = re.fullmatch(r"/downloads/update\.json\?_=(\d+)", event["path"])
            if not match or event["method"] != "GET" or event.get("client") != program:
                continue
            if (abs(int(match.group(1)) - now) < 10 * 60 * 1000
                    and header(event, "cache-control") == "no-cache"
                    and header(event, "pragma") == "no-cache"):
                return 0
        return 1

    if question == "downloads":
        (name,) = arguments
        print(sum(1 for e in seen if e["path"] == f"/downloads/{name}"))
        return 0

    if question == "downloaded-by":
        name, program, agent = arguments
        downloads = [e for e in seen if e["path"] == f"/downloads/{name}"]
        return 0 if downloads and all(
            e["method"] == "GET" and e.get("client") == program
            and header(e, "accept") == "application/octet-stream"
            and header(e, "user-agent") == agent for e in downloads) else 1

    if question in ("reported-version", "opened-session"):
        (version,) = arguments
        socket = any(e["method"] == "GET" and e["path"] == f"/ws?v={version}" for e in seen)
        if question == "opened-session":
            return 0 if socket else 1
        probe = any(e["method"] == "POST" and e["path"] == "/api/version"
                    and header(e, "x-app-version") == version for e in seen)
        return 0 if socket and probe else 1

    print(f"request_log: unknown question {question}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
