#!/usr/bin/python3
"""Reads a title's branding with pefile, an independent reader of Windows programs, and compares
it with what the test expects, or compares two programs' images.

  brand_check.py strings TITLE KEY=VALUE...      the version strings (UTF-8 arguments)
  brand_check.py fixed TITLE FILEVERSION PRODUCTVERSION LANG CODEPAGE
  brand_check.py image LAUNCHER TITLE            the title keeps the launcher's image around
                                                 its resources: sections, imports, relocations
  brand_check.py checksum TITLE                  the stored checksum is the file's
  brand_check.py image-end TITLE                 prints where the program image ends
"""
import sys

import pefile


def fail(message):
    print("brand_check: " + message)
    sys.exit(1)


def strings_of(pe):
    found = {}
    translations = []
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    found["@table"] = table.LangID.decode()
                    for key, value in table.entries.items():
                        found[key.decode("utf-8")] = value.decode("utf-8")
            if entry.Key == b"VarFileInfo":
                for var in entry.Var:
                    translations.extend(var.entry.values())
    return found, translations


def quad(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def main(argv):
    command, path = argv[1], argv[2]
    pe = pefile.PE(path)
    warnings = pe.get_warnings()
    if warnings:
        fail("%s: pefile warns: %s" % (path, warnings))
    if command == "strings":
        found, _ = strings_of(pe)
        for pair in argv[3:]:
            key, value = pair.split("=", 1)
            if found.get(key) != value:
                fail("%s: %s is %r, not %r" % (path, key, found.get(key), value))
    elif command == "fixed":
        fixed = pe.VS_FIXEDFILEINFO[0]
        got = [quad(fixed.FileVersionMS, fixed.FileVersionLS), quad(fixed.ProductVersionMS, fixed.ProductVersionLS)]
        if got != argv[3:5]:
            fail("%s: fixed versions %s, not %s" % (path, got, argv[3:5]))
        found, translations = strings_of(pe)
        table = "%04x%04x" % (int(argv[5], 0), int(argv[6], 0))
        if found.get("@table", "").lower() != table:
            fail("%s: string table %r, not %r" % (path, found.get("@table"), table))
        want = "0x%04x 0x%04x" % (int(argv[5], 0), int(argv[6], 0))
        if translations != [want]:
            fail("%s: translations %s, not [%s]" % (path, translations, want))
        languages = [leaf.data.lang | leaf.data.sublang << 10
                     for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if kind.id == 16
                     for name in kind.directory.entries for leaf in name.directory.entries]
        if languages != [int(argv[5], 0)]:
            fail("%s: the version resource's languages are %s" % (path, languages))
    elif command == "image":
        launcher = pe
        title = pefile.PE(argv[3])
        if title.get_warnings():
            fail("%s: pefile warns: %s" % (argv[3], title.get_warnings()))
        names = [s.Name for s in launcher.sections]
        if [s.Name for s in title.sections] != names:
            fail("the sections differ")
        for a, b in zip(launcher.sections, title.sections):
            if a.Name.rstrip(b"\0") in (b".rsrc", b".reloc"):
                continue
            if (a.VirtualAddress, a.Misc_VirtualSize, a.PointerToRawData) != (b.VirtualAddress, b.Misc_VirtualSize, b.PointerToRawData) \
                    or a.get_data() != b.get_data():
                fail("section %s moved or changed" % a.Name)
        reloc_a = [(r.struct.VirtualAddress, [(e.rva, e.type) for e in r.entries]) for r in launcher.DIRECTORY_ENTRY_BASERELOC]
        reloc_b = [(r.struct.VirtualAddress, [(e.rva, e.type) for e in r.entries]) for r in title.DIRECTORY_ENTRY_BASERELOC]
        if reloc_a != reloc_b or not reloc_a:
            fail("the base relocations differ")
        imports_a = [(d.dll, [(i.name, i.address) for i in d.imports]) for d in launcher.DIRECTORY_ENTRY_IMPORT]
        imports_b = [(d.dll, [(i.name, i.address) for i in d.imports]) for d in title.DIRECTORY_ENTRY_IMPORT]
        if imports_a != imports_b or not imports_a:
            fail("the imports differ")
        last = title.sections[-1]
        size_of_image = (last.VirtualAddress + last.Misc_VirtualSize + 0xFFF) // 0x1000 * 0x1000
        if title.OPTIONAL_HEADER.SizeOfImage != size_of_image:
            fail("SizeOfImage %#x, the sections end at %#x" % (title.OPTIONAL_HEADER.SizeOfImage, size_of_image))
        rsrc = [s for s in title.sections if s.Name.rstrip(b"\0") == b".rsrc"][0]
        directory = title.OPTIONAL_HEADER.DATA_DIRECTORY[2]
        if directory.VirtualAddress != rsrc.VirtualAddress or directory.Size != rsrc.Misc_VirtualSize:
            fail("the resource directory does not describe the resource section")
        reloc = title.OPTIONAL_HEADER.DATA_DIRECTORY[5]
        if reloc.VirtualAddress != title.sections[-1].VirtualAddress:
            fail("the relocation directory does not point at the relocations")
    elif command == "checksum":
        if pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
            fail("%s: stored checksum %#x, the file's is %#x" % (path, pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))
    elif command == "image-end":
        print(max(s.PointerToRawData + s.SizeOfRawData for s in pe.sections))
    else:
        fail("unknown command " + command)


main(sys.argv)
