#!/usr/bin/env python3
"""Makes the seed stubs of corpus/pe_writer/: a small Windows program for
x86-64 (code, resources, base relocations) as the bare installer is laid out,
and three degenerate ones that the writer once took and then could not read
back: a section of no size in memory, a section whose data lies past the end
of the file, and two sections that share their addresses.
    tests/fuzz/make_pe_seeds.py
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "pe_writer")
FILE_ALIGN, SECTION_ALIGN, HEADERS = 0x200, 0x1000, 0x400
OPTIONAL = 0x84 + 20  # after "PE\0\0" at 0x80 and the file header


def resource_tree():
    """Type 5 (dialog), name 102, language 1041, four bytes of data."""
    rva = 0x2000
    root = struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 5, 0x80000000 | 24)
    names = struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 102, 0x80000000 | 48)
    langs = struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", 1041, 72)
    entry = struct.pack("<IIII", rva + 88, 4, 0, 0)
    return root + names + langs + entry + b"dlg!"


def image(sections, size_of_image):
    """sections: (name, virtual address, virtual size, characteristics, data,
    raw pointer or None)."""
    b = bytearray(HEADERS)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x80)
    b[0x80:0x84] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", b, 0x84, 0x8664, len(sections), 0, 0, 0, 0xF0, 0x22)
    struct.pack_into("<H", b, OPTIONAL, 0x20B)
    struct.pack_into("<I", b, OPTIONAL + 16, 0x1000)  # the entry point
    struct.pack_into("<II", b, OPTIONAL + 32, SECTION_ALIGN, FILE_ALIGN)
    struct.pack_into("<H", b, OPTIONAL + 40, 6)
    struct.pack_into("<H", b, OPTIONAL + 48, 6)
    struct.pack_into("<II", b, OPTIONAL + 56, size_of_image, HEADERS)
    struct.pack_into("<H", b, OPTIONAL + 68, 3)
    struct.pack_into("<I", b, OPTIONAL + 108, 16)
    directories = OPTIONAL + 112
    table = OPTIONAL + 0xF0
    raw = HEADERS
    for i, (name, va, vsize, flags, data, pointer) in enumerate(sections):
        raw_size = (len(data) + FILE_ALIGN - 1) // FILE_ALIGN * FILE_ALIGN
        at = raw if pointer is None else pointer
        h = table + 40 * i
        b[h:h + len(name)] = name
        struct.pack_into("<IIII", b, h + 8, vsize, va, raw_size, at)
        struct.pack_into("<I", b, h + 36, flags)
        if name == b".rsrc":
            struct.pack_into("<II", b, directories + 16, va, len(data))
        if name == b".reloc":
            struct.pack_into("<II", b, directories + 40, va, len(data))
        if pointer is None:
            b += data.ljust(raw_size, b"\0")
            raw += raw_size
    return bytes(b)


def main():
    os.makedirs(OUT, exist_ok=True)
    code = bytes((i * 7 + 3) & 0xFF for i in range(0x200))
    tree = resource_tree()
    relocations = b"\0\x10\0\0\x0C\0\0\0\x10\xA0\0\0"
    text = (b".text", 0x1000, 0x200, 0x60000020, code, None)
    rsrc = (b".rsrc", 0x2000, len(tree), 0x40000040, tree, None)
    reloc = (b".reloc", 0x3000, 12, 0x42000040, relocations, None)
    seeds = {
        "stub.exe": image([text, rsrc, reloc], 0x4000),
        # The relocations take no room in memory.
        "no_virtual_size.exe": image([text, rsrc, reloc[:2] + (0,) + reloc[3:]], 0x4000),
        # The relocations' data is named at an offset past the file's end.
        "past_the_end.exe": image([text, rsrc, reloc[:5] + (0x10000,)], 0x4000),
        # The relocations lie at the resources' addresses.
        "overlapping.exe": image([text, rsrc, (b".reloc", 0x2000) + reloc[2:]], 0x4000),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


main()
