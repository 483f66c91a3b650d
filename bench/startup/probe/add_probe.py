#!/usr/bin/env python3
"""Copies the page's build output and puts the first-content probe first into its index.html,
for the start-up benchmark only. Usage: add_probe.py <build output> <probe.js> <destination>"""
import shutil
import sys
from pathlib import Path

source, probe, destination = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
shutil.rmtree(destination, ignore_errors=True)
shutil.copytree(source, destination)
shutil.copy(probe, destination / "first_content.js")
page = destination / "index.html"
html = page.read_text(encoding="utf-8")
if "<head>" not in html:
    sys.exit(f"add_probe.py: no <head> in {page}")
page.write_text(html.replace("<head>", '<head>\n    <script src="/first_content.js"></script>', 1),
                encoding="utf-8")
