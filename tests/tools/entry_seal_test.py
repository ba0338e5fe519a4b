#!/usr/bin/env python3
"""Entry seals, read from outside: an independent reader of the stored layout, written from the
format notes and not from our code, stops every 260-byte text at its NUL and so never sees a
seal. It must read the old fixture title and a title of today's qvbpack alike. The seals
themselves are then taken apart by hand and checked with Python's zlib.crc32; damaged copies must
make `qvbpack extract` and `qvbpack verify` fail with the CRCs that zlib gives.

    entry_seal_test.py QVBPACK FIXTURES_FOLDER
"""
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

QVBPACK = os.path.abspath(sys.argv[1])
FIXTURES = os.path.abspath(sys.argv[2])

TAG = b"\x1eQVS"
ENTRY_SIZE = 549


def text(field):
    """A text field as every reader before the seals took it: up to its NUL."""
    return field.split(b"\0", 1)[0]


def read_title(data):
    """The directory of a title: (runtime, content, unpack names, entries); each entry a dict
    with its stored bytes, texts and numbers."""
    (directory,) = struct.unpack_from("<I", data, len(data) - 4)
    pos = directory
    (magic, flags) = struct.unpack_from("<IB", data, pos)
    assert magic == 666999, magic
    pos += 5

    def string():
        nonlocal pos
        (length,) = struct.unpack_from("<H", data, pos)
        pos += 2 + length
        return data[pos - length:pos]

    runtime, content = string(), string()
    (count,) = struct.unpack_from("<I", data, pos)
    pos += 4
    unpack = [string() for _ in range(count)]
    (count,) = struct.unpack_from("<I", data, pos)
    pos += 4
    entries = []
    for _ in range(count):
        raw = data[pos:pos + ENTRY_SIZE]
        pos += ENTRY_SIZE
        offset, length, _, _, aux, placement = struct.unpack_from("<6I", raw, 520)
        (storage,) = struct.unpack_from("<B", raw, 544)
        (file_time,) = struct.unpack_from("<I", raw, 545)
        (prefix,) = struct.unpack_from("<I", data, offset)
        assert prefix == length, (prefix, length)
        entries.append({
            "raw": raw,
            "path": text(raw[0:260]),
            "altPath": text(raw[260:520]),
            "offset": offset,
            "payload": data[offset + 4:offset + 4 + length],
            "placement": placement,
            "zipped": storage & 1,
            "time": file_time,
        })
    return runtime, content, unpack, entries


def content_of(entry):
    """The item's file: the raw payload, or the one member of its archive."""
    if not entry["zipped"]:
        return entry["payload"]
    with zipfile.ZipFile(io.BytesIO(entry["payload"])) as archive:
        (member,) = archive.infolist()
        assert member.filename.encode("cp1252") == entry["path"].replace(b"\\", b"/") or \
            member.filename.encode("cp1252") == entry["path"], member.filename
        return archive.read(member)


def seal_of(entry):
    """(payload CRC, entry CRC, where) of the seal after the path's NUL, or None."""
    raw = entry["raw"]
    after = raw.index(b"\0") + 1
    if raw[after:after + 4] != TAG:
        return None
    assert raw[after + 4] == 1, "version"
    payload_crc, entry_crc = struct.unpack_from("<II", raw, after + 5)
    return payload_crc, entry_crc, after


def run(*args, expect):
    result = subprocess.run([QVBPACK, *args], capture_output=True, text=True)
    assert result.returncode == expect, (args, result.returncode, result.stdout, result.stderr)
    return result.stdout + result.stderr


failures = 0


def check(condition, message):
    global failures
    if not condition:
        failures += 1
        print("FAIL:", message)


def test_old_title(work):
    """The fixture of an earlier build: no seals, read as it always was."""
    data = open(os.path.join(FIXTURES, "old-title.exe"), "rb").read()
    runtime, content, unpack, entries = read_title(data)
    check(runtime == b"C:\\Old\\player.exe" and content == b"C:\\Old\\start.dat", "old title's paths")
    listed = {}
    for line in open(os.path.join(FIXTURES, "old-title.list.txt"), encoding="utf-8"):
        fields = line.split()
        if len(fields) >= 8 and fields[1] in ("raw", "zip"):
            listed[fields[-1].encode("cp1252")] = (int(fields[-5]), int(fields[-4]))
    check({e["path"]: (e["offset"], len(e["payload"])) for e in entries} == listed, "old title's entries")
    check(all(seal_of(e) is None for e in entries), "the old title carries no seal")
    shutil.copy(os.path.join(FIXTURES, "old-title.exe"), os.path.join(work, "old.exe"))
    run("extract", "--all", "-q", "-C", os.path.join(work, "old-out"), os.path.join(work, "old.exe"), expect=0)
    for e in entries:
        name = e["path"].decode("cp1252")
        target = name.rsplit("\\", 1)[1] if e["placement"] & 1 else "C_" + name[2:].replace("\\", "/")
        with open(os.path.join(work, "old-out", target), "rb") as f:
            check(f.read() == content_of(e), "old title's item " + name)


def build_title(work):
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "launcher.exe"), "wb") as f:
        f.write(b"MZ" + bytes(range(256)) * 8)
    with open(os.path.join(work, "player.exe"), "wb") as f:
        f.write(b"MZ runtime")
    with open(os.path.join(work, "content.dat"), "w") as f:
        f.write("".join(f"{i}\n" for i in range(1, 30001)))
    with open(os.path.join(work, "cover.jpg"), "wb") as f:
        f.write(bytes((i * 7 + 3) & 0xFF for i in range(20000)))
    with open(os.path.join(work, "extra.txt"), "w") as f:
        f.write("an item whose stored path fills its field\n" * 50)
    # 248 characters: no room for a seal after the path. Unpacked under its bare name, so that
    # its target stays short.
    long_name = "C:\\" + "L" * 235 + "\\extra.txt"
    with open(os.path.join(work, "title.qvb"), "w") as f:
        f.write("launcher launcher.exe\n"
                "time     2024-05-01T12:00:00\n"
                "runtime  player.exe  as=C:\\Title\\player.exe\n"
                "content  content.dat as=C:\\Title\\content.dat\n"
                "raw      cover.jpg   as=C:\\Title\\cover.jpg\n"
                f"item     extra.txt   as={long_name}\n")
    run("build", "--force", "-q", os.path.join(work, "title.qvb"), "-o", os.path.join(work, "title.exe"), expect=0)
    return long_name.encode()


def test_new_title(work):
    long_name = build_title(work)
    data = open(os.path.join(work, "title.exe"), "rb").read()
    runtime, content, unpack, entries = read_title(data)
    sources = {b"C:\\Title\\player.exe": "player.exe", b"C:\\Title\\content.dat": "content.dat",
               b"C:\\Title\\cover.jpg": "cover.jpg", long_name: "extra.txt"}
    check(sorted(e["path"] for e in entries) == sorted(sources), "the new title's entries")
    for e in entries:
        with open(os.path.join(work, sources[e["path"]]), "rb") as f:
            check(content_of(e) == f.read(), "the item %r reads as its source, seal or not" % e["path"])
        seal = seal_of(e)
        if e["path"] == long_name:
            # The path leaves no room; the empty altPath does.
            check(seal is None, "no seal after a 248-character path")
            raw = e["raw"]
            check(raw[261:265] == TAG, "the seal goes after the altPath's NUL")
            payload_crc, entry_crc = struct.unpack_from("<II", raw, 261 + 5)
            at = 261
        else:
            check(seal is not None, "a seal after %r" % e["path"])
            if seal is None:
                continue
            payload_crc, entry_crc, at = seal
        check(payload_crc == zlib.crc32(e["payload"]), "the seal's payload CRC of %r" % e["path"])
        zeroed = e["raw"][:at + 9] + b"\0\0\0\0" + e["raw"][at + 13:]
        check(entry_crc == zlib.crc32(zeroed), "the seal's entry CRC of %r" % e["path"])
        check(e["raw"][at + 13:260 if at < 260 else 520].strip(b"\0") == b"", "zero bytes after the seal")
    run("verify", os.path.join(work, "title.exe"), expect=0)
    run("extract", "--all", "-q", "-C", os.path.join(work, "new-out"), os.path.join(work, "title.exe"), expect=0)
    return data, entries


def test_damaged_copies(work, data, entries):
    cover = next(e for e in entries if e["path"] == b"C:\\Title\\cover.jpg")
    # A payload byte of the raw item: the seal's CRC is the old bytes', the bytes' is zlib's.
    damaged = bytearray(data)
    damaged[cover["offset"] + 4 + 777] ^= 0x20
    path = os.path.join(work, "payload.exe")
    open(path, "wb").write(damaged)
    bytes_crc = zlib.crc32(bytes(damaged[cover["offset"] + 4:cover["offset"] + 4 + len(cover["payload"])]))
    words = "its stored bytes do not match the CRC of its entry's seal: CRC 0x%08X want 0x%08X" % (
        bytes_crc, zlib.crc32(cover["payload"]))
    out = os.path.join(work, "payload-out")
    said = run("extract", "--all", "-q", "-C", out, path, expect=1)
    check(words in said, "extract names the raw item's CRCs: " + said)
    check(not os.path.exists(os.path.join(out, "C_", "Title", "cover.jpg")), "no file of the damaged raw item")
    said = run("verify", path, expect=1)
    check(words in said, "verify names the raw item's CRCs: " + said)

    # The raw entry's placement bit: intact bytes would land somewhere else.
    damaged = bytearray(data)
    entry_at = data.rfind(cover["raw"])
    damaged[entry_at + 540] ^= 0x01
    path = os.path.join(work, "entry.exe")
    open(path, "wb").write(damaged)
    words = "its entry does not match the seal written with it: the entry is damaged"
    out = os.path.join(work, "entry-out")
    said = run("extract", "--all", "-q", "-C", out, path, expect=1)
    check(words in said, "extract names the damaged entry: " + said)
    check(not os.path.exists(os.path.join(out, "cover.jpg")), "no file of the damaged entry")
    said = run("verify", path, expect=1)
    check(words in said, "verify names the damaged entry: " + said)


def main():
    work = tempfile.mkdtemp(prefix="qvb-seal-")
    try:
        test_old_title(work)
        data, entries = test_new_title(os.path.join(work, "new"))
        test_damaged_copies(work, data, entries)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(failures, "checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
