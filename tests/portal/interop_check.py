#!/usr/bin/env python3
"""Decodes uploads captured from the agent with an implementation of its own (Python's
standard library and python3-cryptography) and checks every byte rule of the upload.

Usage: interop_check.py MANIFEST.json
The manifest names the agent's version and lists captured uploads: the raw request body as a file
beside the manifest, the headers, and what the agent was given (user id, key, secret, switches,
extra fields, xml) plus the time window in which the upload was built.
"""
import base64
import binascii
import hashlib
import json
import os
import re
import struct
import sys
import zlib
from collections import OrderedDict

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

CRLF = b"\r\n"
BUNDLE_MEMBERS = ["user_id", "data_type", "from_date", "to_date", "fetched_at", "agent_ver", "xml"]
NAMED_ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r",
                 "\t": "\\t"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def json_string(text):
    """The string literal as the agent must write it, built from the rules alone."""
    out = []
    for ch in text:
        if ch in NAMED_ESCAPES:
            out.append(NAMED_ESCAPES[ch])
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def expected_body(boundary, fields):
    parts = []
    for name, value in fields:
        parts.append(b"--" + boundary + CRLF + b'Content-Disposition: form-data; name="' + name +
                     b'"' + CRLF + CRLF + value)
    return CRLF.join(parts) + CRLF + b"--" + boundary + b"--"


def split_body(body, boundary):
    """Reads the parts back by the delimiter alone, as a portal would."""
    tail = CRLF + b"--" + boundary + b"--"
    if not check(body.endswith(tail), "body does not end with the closing delimiter"):
        return []
    inner = body[:-len(tail)]
    opener = b"--" + boundary + CRLF
    check(inner.startswith(opener), "body does not open with the first delimiter")
    fields = []
    for chunk in inner[len(opener):].split(CRLF + opener):
        head, sep, value = chunk.partition(CRLF + CRLF)
        m = re.fullmatch(rb'Content-Disposition: form-data; name="([^"]*)"', head)
        if check(sep and m, "bad part header %r" % head[:80]):
            fields.append((m.group(1), value))
    return fields


def check_gzip(member, window):
    if not check(len(member) >= 18, "gzip member too short"):
        return b""
    check(member[:4] == b"\x1f\x8b\x08\x00", "gzip magic/method/flags %s" % member[:4].hex())
    mtime = struct.unpack("<I", member[4:8])[0]
    check(window[0] - 2 <= mtime <= window[1] + 2, "gzip mtime %d outside the upload" % mtime)
    check(member[8:10] == b"\x00\xff", "gzip XFL/OS %s" % member[8:10].hex())
    inflater = zlib.decompressobj(-15)
    data = inflater.decompress(member[10:]) + inflater.flush()
    check(inflater.eof, "DEFLATE stream not ended")
    check(len(inflater.unused_data) == 8, "trailer is %d bytes" % len(inflater.unused_data))
    crc, isize = struct.unpack("<II", member[-8:])
    check(crc == binascii.crc32(data) & 0xFFFFFFFF, "CRC-32 mismatch")
    check(isize == len(data) & 0xFFFFFFFF, "ISIZE mismatch")
    return data


def check_bundle(raw, upload, agent_version):
    try:
        text = raw.decode("utf-8")
        members = json.loads(text, object_pairs_hook=OrderedDict)
    except ValueError as e:
        check(False, "bundle is not UTF-8 JSON: %s" % e)
        return
    check(list(members) == BUNDLE_MEMBERS, "bundle members %s" % list(members))
    want = {"user_id": upload["user_id"], "data_type": upload["data_type"], "from_date": "",
            "to_date": "", "agent_ver": agent_version, "xml": upload["xml"]}
    for name, value in want.items():
        check(members.get(name) == value, ("bundle %s is %r" % (name, members.get(name)))[:200])
    stamp = members.get("fetched_at", "")
    m = re.fullmatch(r"(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(?:\.(\d{6}))?Z", stamp)
    if check(m, "fetched_at %r" % stamp):
        check(m.group(7) != "000000", "fetched_at keeps a zero fraction")
        import calendar
        secs = calendar.timegm(tuple(int(g) for g in m.groups()[:6]))
        check(upload["window"][0] - 1 <= secs <= upload["window"][1] + 1,
              "fetched_at %s outside the upload" % stamp)
    rebuilt = "{" + ", ".join('"%s": %s' % (k, json_string(v)) for k, v in members.items()) + "}"
    check(rebuilt.encode("utf-8") == raw, "bundle bytes differ from the rules' rendering")


def check_upload(upload, nonces, agent_version):
    body = open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), upload["body_file"]),
                "rb").read()
    content_type = upload["content_type"]
    m = re.fullmatch(r"multipart/form-data; boundary=(OVSyncBnd[0-9a-f]{8})", content_type)
    if not check(m, "Content-Type %r" % content_type):
        return
    boundary = m.group(1).encode()
    check(upload["content_length"] == str(len(body)), "Content-Length")
    check(upload["agent_header"] == agent_version, "X-Orvane-Agent %r" % upload["agent_header"])
    fields = split_body(body, boundary)
    names = [n.decode() for n, _ in fields]
    want_names = ["uid", "key", "enc", "cmp", "payload"] + [n for n, _ in upload["extra"]]
    check(names == want_names, "fields %s" % names)
    check(expected_body(boundary, fields) == body, "body layout differs")
    values = dict((n.decode(), v) for n, v in fields)
    payload = values.get("payload", b"")
    check(boundary[9:] == hashlib.md5(payload[:16]).hexdigest()[:8].encode(), "boundary rule")
    check(values.get("uid") == upload["user_id"].encode(), "uid")
    check(values.get("key") == upload["api_key"].encode(), "key")
    for name, value in upload["extra"]:
        check(values.get(name) == value.encode(), "extra field %s" % name)
    sealed = bool(upload["encrypt"] and upload["secret"])
    check(values.get("enc") == (b"1" if sealed else b"0"), "enc flag")
    check(values.get("cmp") == (b"1" if upload["compress"] else b"0"), "cmp flag")
    try:
        data = base64.b64decode(payload, validate=True)
    except binascii.Error:
        check(False, "payload is not strict Base64")
        return
    check(base64.b64encode(data) == payload, "payload Base64 not canonical")
    if sealed:
        if not check(len(data) >= 28, "sealed payload too short"):
            return
        nonce = data[:12]
        check(nonce not in nonces, "nonce reused")
        nonces.add(nonce)
        key = hashlib.sha256(upload["secret"].encode("utf-8")).digest()
        try:
            data = AESGCM(key).decrypt(nonce, data[12:], None)
        except Exception:
            check(False, "AES-GCM tag does not verify")
            return
    if upload["compress"]:
        data = check_gzip(data, upload["window"])
    check_bundle(data, upload, agent_version)


def main():
    manifest = json.load(open(sys.argv[1], encoding="utf-8"))
    nonces = set()
    for index, upload in enumerate(manifest["uploads"]):
        before = len(failures)
        check_upload(upload, nonces, manifest["agent_version"])
        for message in failures[before:]:
            print("upload %d (%s): %s" % (index, upload["label"], message))
    print("%d uploads checked, %d faults" % (len(manifest["uploads"]), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
