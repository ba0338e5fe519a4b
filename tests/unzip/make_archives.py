#!/usr/bin/env python3
"""Makes the ZIP archives that the unpacker's tests read, into one folder of the build tree.

Two kinds:
- Archives made by real tools (Python's zipfile, Info-ZIP zip, 7-Zip, bsdtar) from one small
  source tree, each beside the tool's own extraction of it (<name>.expected/) and a list of its
  file entries with their DOS date and time (<name>.times). tools.txt names them.
- Archives with one deliberate fault or an unusual entry, written byte by byte here, since no
  tool makes them on purpose.

The tests run natively and under Wine; the Windows test programs cannot start Linux tools, so
everything is made here at build time and both read the same files.

    make_archives.py <output folder>
"""

import io
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zipfile
import zlib

# Even seconds and a summer day far from any change of daylight saving time, so that the DOS
# form (two-second steps, local time) holds every time exactly.
BASE_TIME = (2021, 6, 15, 10, 20, 30)


def local_timestamp(fields, minutes_later=0):
    y, mo, d, h, mi, s = fields
    return time.mktime((y, mo, d, h, mi, s, 0, 0, -1)) + 60 * minutes_later


def dos_value(date_time):
    y, mo, d, h, mi, s = date_time
    return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | (s // 2)


def source_files():
    rng = random.Random(2021)
    text = "".join("line %d of the readme, some words to compress\n" % i for i in range(400))
    return [
        ("readme.txt", text.encode()),
        ("data/random.bin", bytes(rng.getrandbits(8) for _ in range(60000))),
        ("data/zeros.bin", bytes(70000)),
        ("empty.txt", b""),
        ("sub/dir/leaf.txt", b"a leaf two folders down\n"),
    ]


def make_source_tree(root):
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(os.path.join(root, "emptydir"))
    for index, (name, data) in enumerate(source_files()):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        stamp = local_timestamp(BASE_TIME, minutes_later=7 * index)
        os.utime(path, (stamp, stamp))


def run(args, cwd, stdout=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=stdout or subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_times(archive):
    with zipfile.ZipFile(archive) as z, open(archive[:-4] + ".times", "w", newline="\n") as out:
        for info in z.infolist():
            if not info.filename.endswith("/"):
                out.write("%s\t%08x\n" % (info.filename, dos_value(info.date_time)))


def python_archive(out, tree, name, streamed):
    archive = os.path.join(out, name)
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        # zipfile writes data descriptors (flag bit 3) when it cannot seek back to a header.
        def writable(self):
            return True

        def write(self, b):
            buffer.write(b)
            return len(b)

    target = Unseekable() if streamed else buffer
    with zipfile.ZipFile(target, "w") as z:
        z.write(os.path.join(tree, "emptydir"), "emptydir/")
        for index, (member, _) in enumerate(source_files()):
            method = zipfile.ZIP_STORED if index % 2 else zipfile.ZIP_DEFLATED
            z.write(os.path.join(tree, member), member, compress_type=method)
    with open(archive, "wb") as f:
        f.write(buffer.getvalue())
    expected = archive[:-4] + ".expected"
    with zipfile.ZipFile(archive) as z:
        z.extractall(expected)
    return name


def tool_archives(out):
    tree = os.path.join(out, "source")
    make_source_tree(tree)
    made = []

    made.append(python_archive(out, tree, "python_mixed.zip", streamed=False))
    made.append(python_archive(out, tree, "python_streamed.zip", streamed=True))

    def unzip_expected(name):
        run(["unzip", "-q", "-o", os.path.join(out, name), "-d", os.path.join(out, name[:-4] + ".expected")], out)

    run(["zip", "-q", "-r", os.path.join(out, "infozip_deflated.zip"), "."], tree)
    unzip_expected("infozip_deflated.zip")
    run(["zip", "-q", "-r", "-0", os.path.join(out, "infozip_stored.zip"), "."], tree)
    unzip_expected("infozip_stored.zip")
    # Written to a pipe, zip cannot seek back, so every entry gets a data descriptor.
    streamed = subprocess.run(["zip", "-q", "-r", "-", "."], cwd=tree, check=True, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout
    with open(os.path.join(out, "infozip_streamed.zip"), "wb") as f:
        f.write(streamed)
    unzip_expected("infozip_streamed.zip")
    made += ["infozip_deflated.zip", "infozip_stored.zip", "infozip_streamed.zip"]

    for name, method in (("sevenzip_deflated.zip", "-mm=Deflate"), ("sevenzip_stored.zip", "-mm=Copy")):
        run(["7z", "a", "-tzip", method, os.path.join(out, name), "."], tree)
        run(["7z", "x", "-y", "-o" + os.path.join(out, name[:-4] + ".expected"), os.path.join(out, name)], out)
        made.append(name)

    expected = os.path.join(out, "bsdtar.expected")
    run(["bsdtar", "--format", "zip", "-cf", os.path.join(out, "bsdtar.zip"), "."], tree)
    os.makedirs(expected)
    run(["bsdtar", "-xf", os.path.join(out, "bsdtar.zip")], expected)
    made.append("bsdtar.zip")

    for name in made:
        write_times(os.path.join(out, name))
    with open(os.path.join(out, "tools.txt"), "w", newline="\n") as f:
        f.write("".join(name + "\n" for name in made))


# Archives written field by field, so that a test can put exactly one fault into one field.

FIXED_DOS = dos_value((2020, 2, 29, 23, 58, 58))


class Member:
    def __init__(self, name, data, method=8, dos=FIXED_DOS, crc=None):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.dos = dos
        self.crc = zlib.crc32(data) if crc is None else crc
        if method == 8:
            deflater = zlib.compressobj(6, zlib.DEFLATED, -15)
            self.packed = deflater.compress(data) + deflater.flush()
        else:
            self.packed = data


def build_archive(members, extra_count=0):
    body = bytearray()
    central = bytearray()
    for m in members:
        offset = len(body)
        fields = (20, 0, m.method, m.dos & 0xFFFF, m.dos >> 16, m.crc, len(m.packed), len(m.data), len(m.name), 0)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, *fields) + m.name + m.packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, *fields, 0, 0, 0, 0, offset) + m.name
    count = len(members) + extra_count
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(body), 0)
    return bytes(body + central + end)


def pattern(size, seed):
    rng = random.Random(seed)
    return bytes(rng.getrandbits(8) for _ in range(size))


def fault_archives(out):
    def write(name, members, keep_data=True, **kwargs):
        with open(os.path.join(out, name), "wb") as f:
            f.write(build_archive(members, **kwargs))
        # What each member holds, by its bare name, for the tests to compare with. (Not for
        # members named after a device: under Wine such a name opens the device.)
        data = os.path.join(out, name[:-4] + ".data")
        os.makedirs(data)
        for m in members if keep_data else []:
            bare = m.name.replace(b"\\", b"/").split(b"/")[-1]
            if bare not in (b"", b".", b"..") and b":" not in bare and len(m.data) <= 1 << 20:
                with open(os.path.join(data.encode(), bare), "wb") as f:
                    f.write(m.data)

    big = pattern(50000, 1)
    write("several.zip", [Member("first.txt", b"first\n"), Member("big.bin", big),
                          Member("stored.txt", b"stored as it is\n", method=0)])
    # The deflate stream begins with a block of the reserved type 3, which inflate refuses.
    bad = Member("bad.bin", pattern(20000, 2))
    bad.packed = bytes([0x07]) + bad.packed[1:]
    write("bad_deflate.zip", [Member("before.txt", b"before\n"), bad, Member("after.txt", b"after\n")])
    # Local and central CRC alike, so minizip opens the entry and finds the mismatch only when
    # all of it has been inflated.
    crc_member = Member("second.bin", pattern(20000, 3))
    crc_member.crc ^= 0x00FF0000
    write("bad_crc.zip", [Member("first.txt", b"first\n"), crc_member, Member("third.txt", b"third\n")])
    write("bzip2_method.zip", [Member("first.txt", b"first\n"), Member("weird.bin", b"x" * 100, method=12),
                               Member("after.txt", b"after\n")])
    write("nested_bzip2_method.zip", [Member("sub/weird.bin", b"x" * 100, method=12)])
    # The end record counts one entry more than the central directory holds.
    write("miscounted.zip", [Member("a.txt", b"a\n"), Member("b.txt", b"b\n")], extra_count=1)
    write("cancel.zip", [Member("big.bin", big), Member("small.txt", b"small\n")])
    write("overwrite.zip", [Member("keep.txt", b"the archive's content\n"), Member("next.txt", b"next\n")])
    write("all_folders.zip", [Member("a/", b"", method=0), Member("a/b/", b"", method=0),
                              Member("c\\", b"", method=0)])
    write("dot_names.zip", [Member(".", b"", method=0), Member("..", b"", method=0), Member("a/.", b"", method=0),
                            Member("a/..", b"", method=0)])
    write("empty.zip", [])
    write("backslashes.zip", [Member("win\\style\\path.txt", b"backslashes\n"),
                              Member("mixed/style\\path2.txt", b"mixed\n")])
    write("short_write.zip", [Member("zeros.bin", bytes(20 * 1024 * 1024))])
    # 259 and 260 bytes of stored name, with a short bare name.
    write("name_259.zip", [Member("n" * 250 + "/file.txt", b"long\n")])
    write("name_260.zip", [Member("n" * 251 + "/file.txt", b"long\n")])
    write("name_1000.zip", [Member("n" * 991 + "/file.txt", b"long\n")])
    write("bad_dos_time.zip", [Member("odd.txt", b"odd\n", dos=0x00000000)])

    # Names that would leave the target folder if kept; each is followed by an innocent entry,
    # which must stay packed too.
    unsafe = [
        "../evil.txt", "a/../../evil.txt", "a/b/../../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt",
        "/abs/evil.txt", "\\abs\\evil.txt", "//server/share/evil.txt", "C:/evil.txt", "C:evil.txt",
        "c:\\evil.txt", "a/.../evil.txt", "a/.. /evil.txt",
    ]
    with open(os.path.join(out, "unsafe.txt"), "w", newline="\n") as f:
        for index, name in enumerate(unsafe):
            archive = "unsafe_%02d.zip" % index
            write(archive, [Member(name, b"should not be written\n"), Member("after.txt", b"after\n")])
            f.write("%s\t%s\n" % (archive, name))

    # Members named after a DOS device, which Windows opens in every folder instead of a file:
    # the archive, the stored name, and whether the bare name alone is one (1) or only a folder
    # of the stored path (0). Each is followed by an innocent entry, which must stay packed.
    devices = [("COM1", 1), ("aux.txt", 1), ("sub/NUL.dat", 1), ("Lpt9 .log", 1), ("con/inner.txt", 0),
               ("a\\prn\\inner.txt", 0)]
    with open(os.path.join(out, "devices.txt"), "w", newline="\n") as f:
        for index, (name, bare_is_device) in enumerate(devices):
            archive = "device_%02d.zip" % index
            write(archive, [Member(name, b"must not reach a device\n"), Member("after.txt", b"after\n")],
                  keep_data=False)
            f.write("%s\t%s\t%d\n" % (archive, name, bare_is_device))

    # Members whose bytes disagree with their headers where minizip does not look: the
    # unpacker's own check of size and CRC finds them. damage.txt gives, from Python's zlib,
    # what the check must say: the archive, the member, and either "short <written> <size>"
    # or "crc <crc of the data> <crc in the headers>".
    damage = []
    # Text that zlib compresses into several blocks; the first one's BFINAL bit is set, so the
    # stream ends after that block, with the whole data's CRC and sizes still in the headers.
    text = "".join("%d\n" % i for i in range(1, 30001)).encode()
    early = Member("early.txt", text)
    assert early.packed[0] & 1 == 0, "the first block must not be the last"
    early.packed = bytes([early.packed[0] | 1]) + early.packed[1:]
    inflated = zlib.decompressobj(-15).decompress(early.packed)
    assert len(inflated) < len(text)
    write("early_final.zip", [Member("before.txt", b"before\n"), early, Member("after.txt", b"after\n")])
    damage.append(("early_final.zip", "early.txt", "short", len(inflated), len(text)))
    # A stored member whose compressed size, and so its data, is shorter than its size.
    stored = Member("stored.bin", pattern(6000, 4), method=0)
    stored.packed = stored.data[:2500]
    write("short_stored.zip", [Member("before.txt", b"before\n"), stored, Member("after.txt", b"after\n")])
    damage.append(("short_stored.zip", "stored.bin", "short", len(stored.packed), len(stored.data)))
    damage.append(("bad_crc.zip", "second.bin", "crc", zlib.crc32(crc_member.data), crc_member.crc))
    with open(os.path.join(out, "damage.txt"), "w", newline="\n") as f:
        for row in damage:
            f.write("\t".join(str(field) for field in row) + "\n")

    with open(os.path.join(out, "not_a_zip.zip"), "wb") as f:
        f.write(b"this is plain text, not an archive\n" * 10)


def main():
    out = os.path.abspath(sys.argv[1])
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    fault_archives(out)
    tool_archives(out)
    with open(os.path.join(out, "stamp"), "w") as f:
        f.write("done\n")


if __name__ == "__main__":
    main()
