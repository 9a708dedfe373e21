"""Packs the skin package: the layouts and images as one zip.

    pack_skin.py OUTPUT.zip LAYOUT_FOLDER IMAGE_FOLDER

Entries sit at the root in ENTRIES order, deflated, with UTF-8 names (flag
bit 11) and a fixed time stamp so that equal inputs give equal bytes. The
zip is written beside its final name and renamed, so a failed run leaves no
package that a later build would take for complete.
"""

import os
import struct
import sys
import zipfile

ENTRIES = [
    "background.png", "close.png", "login.xml", "login_bg.png", "min.png", "pay.xml", "pay_bg.png",
    "pay_close.png", "progress_bg.png", "progress_fore.png", "service.png", "site.png", "skin.xml",
]
LAYOUTS = {"login.xml", "pay.xml", "skin.xml"}
UTF8_NAMES = 0x800
FIXED_TIME = (2024, 1, 1, 0, 0, 0)


def pack(output, layout_folder, image_folder):
    partial = output + ".partial"
    try:
        write_entries(partial, layout_folder, image_folder)
        flag_utf8_names(partial)
    except BaseException:
        if os.path.exists(partial):
            os.remove(partial)
        raise
    os.replace(partial, output)


def flag_utf8_names(path):
    """Sets bit 11 in every local and central header. zipfile sets it only
    for names outside ASCII; the toolkit reads our names as UTF-8 in any
    case, and the flag says so."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        end = data.rindex(b"PK\x05\x06")
        count, _, at = struct.unpack_from("<HII", data, end + 10)
        for _ in range(count):
            name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, at + 28)
            local = struct.unpack_from("<I", data, at + 42)[0]
            for flags_at in (at + 8, local + 6):
                flags = struct.unpack_from("<H", data, flags_at)[0]
                struct.pack_into("<H", data, flags_at, flags | UTF8_NAMES)
            at += 46 + name_length + extra_length + comment_length
        f.seek(0)
        f.write(data)


def write_entries(path, layout_folder, image_folder):
    with zipfile.ZipFile(path, "w") as package:
        for name in ENTRIES:
            folder = layout_folder if name in LAYOUTS else image_folder
            with open(os.path.join(folder, name), "rb") as source:
                data = source.read()
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 0
            entry.external_attr = 0
            package.writestr(entry, data, compresslevel=9)


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: pack_skin.py OUTPUT.zip LAYOUT_FOLDER IMAGE_FOLDER")
    try:
        pack(*argv[1:])
    except OSError as error:
        sys.exit(f"pack_skin.py: {error}")


if __name__ == "__main__":
    main(sys.argv)
