"""Reads the resources of a PE file (PE32 or PE32+) without Windows.

resources(path) gives {(type, name, language): bytes}; type and name are
numbers or upper-case strings, as the resource directory stores them.
"""

import struct

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
MACHINES = {0x14C: "x86", 0x8664: "amd64"}


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE file: no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file: no PE signature")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        self.machine = MACHINES.get(machine, hex(machine))
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.pe32_plus = magic == 0x20B
        directories = optional + (112 if self.pe32_plus else 96)
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        self.resource_rva, self.resource_size = struct.unpack_from("<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            _, vsize, rva, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((rva, max(vsize, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} lies in no section")


def _name(data, base, value):
    if value & 0x80000000:
        at = base + (value & 0x7FFFFFFF)
        length = struct.unpack_from("<H", data, at)[0]
        return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
    return value


def _entries(data, base, directory):
    named, numbered = struct.unpack_from("<HH", data, directory + 12)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
        yield _name(data, base, name), target


def resources(path):
    with open(path, "rb") as f:
        image = PeImage(f.read())
    data = image.data
    base = image.offset(image.resource_rva)
    found = {}
    for kind, types in _entries(data, base, base):
        for name, names in _entries(data, base, base + (types & 0x7FFFFFFF)):
            for language, leaf in _entries(data, base, base + (names & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                at = image.offset(rva)
                found[(kind, name, language)] = data[at:at + size]
    return image, found
