#!/usr/bin/python3
"""The default application the tests install for web, mail and phone addresses and for
folders: appends each address it is started with to the record file, one per line.

    url_handler.py --record FILE ADDRESS...
"""

import argparse

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("addresses", nargs="*")
options = parser.parse_args()
with open(options.record, "a", encoding="utf-8") as f:
    for address in options.addresses:
        f.write(address + "\n")
