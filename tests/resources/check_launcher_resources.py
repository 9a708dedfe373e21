"""Checks the resources of a built launcher: the skin package (ZIPRES 102),
the icon group, the version block and the manifest.

    check_launcher_resources.py LAUNCHER.exe x86|amd64
"""

import io
import re
import struct
import sys
import unittest
import xml.etree.ElementTree as ET
import zipfile

from pe_resources import RT_GROUP_ICON, RT_ICON, RT_MANIFEST, RT_VERSION, resources

CHINESE_PRC, ENGLISH_US = 2052, 1033
LAUNCHER_TITLE = "Vyrn启动器"
DECLARATION = '<?xml version="1.0" encoding="utf-8" standalone="yes"?>'

# name: (width, height, has alpha), in archive order with the layouts.
PACKAGE = [
    ("background.png", (980, 520, True)), ("close.png", (19, 18, True)), ("login.xml", None),
    ("login_bg.png", (980, 648, True)), ("min.png", (18, 18, True)), ("pay.xml", None),
    ("pay_bg.png", (900, 535, True)), ("pay_close.png", (32, 32, True)), ("progress_bg.png", (917, 18, False)),
    ("progress_fore.png", (917, 18, False)), ("service.png", (170, 37, True)), ("site.png", (169, 37, True)),
    ("skin.xml", None),
]

# layout: [(tag, attributes)] in document order (comments left out).
LAYOUTS = {
    "skin.xml": [
        ("Window", {"size": "980,520", "caption": "0,0,0,520", "bktrans": "true",
                    "layeredimage": "file='background.png'", "layeredopacity": "255"}),
        ("Font", {"name": "微软雅黑", "size": "12", "default": "true"}),
        ("Container", {"name": "vlayout_background", "bkimage": "file='background.png'"}),
        ("Label", {"name": "progress_lbl", "float": "true", "pos": "395,470,795,490", "text": "",
                   "textcolor": "0xFFFFFFFF"}),
        ("Progress", {"name": "Progress", "float": "true", "pos": "30,490,950,512", "value": "0",
                      "foreimage": "file='progress_fore.png'", "bkimage": "file='progress_bg.png'"}),
    ],
    "login.xml": [
        ("Window", {"size": "980, 648", "mininfo": "980, 648", "maxinfo": "980, 648", "caption": "0,0,0,100",
                    "bktrans": "true", "layeredimage": "file='login_bg.png'"}),
        ("Container", {"bkimage": "file='login_bg.png'"}),
        ("Button", {"name": "minbtn", "float": "true", "pos": "915,65,933,83", "normalimage": "file='min.png'"}),
        ("Button", {"name": "closebtn", "float": "true", "pos": "935,65,955,83", "normalimage": "file='close.png'"}),
        ("Button", {"name": "site_btn", "float": "true", "pos": "410,155,579,192", "normalimage": "file='site.png'"}),
        ("Button", {"name": "service_btn", "float": "true", "pos": "675,155,845,192",
                    "normalimage": "file='service.png'"}),
        ("WebBrowserEx", {"float": "true", "pos": "320,203,928,576", "name": "browser", "delaycreate": "false"}),
    ],
    "pay.xml": [
        ("Window", {"size": "900, 535", "mininfo": "900, 535", "maxinfo": "900, 535", "caption": "0,0,0,100",
                    "bktrans": "true", "layeredimage": "file='pay_bg.png'"}),
        ("Container", {"bkimage": "file='pay_bg.png'"}),
        ("Button", {"name": "closebtn", "float": "true", "pos": "850,14,882,46", "normalimage": "file='pay_close.png'"}),
        ("Label", {"name": "qrcode", "float": "true", "pos": "561,236,701,376", "width": "140", "height": "140",
                   "text": None, "textcolor": "#FFFFFFFF", "showhtml": "true"}),
    ],
}

ICON_SIZES = [32, 48, 64, 72, 80, 96, 128, 256]


def png_header(data):
    """(width, height, bit depth, colour type) of a PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">IIBB", data[16:26])


def parse_layout(text):
    """Elements and comments of a layout. Our reader takes "<" and ">" in a
    quoted value as text; a strict XML parser does not, so they are escaped
    here first."""
    escaped = re.sub(r'"[^"]*"', lambda m: m.group(0).replace("<", "&lt;").replace(">", "&gt;"), text)
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    parser.feed(escaped)
    return parser.close()


def version_blocks(data, at=0):
    """One VS_VERSIONINFO-style block: (key, value bytes, is text, children)."""
    length, value_length, is_text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = data.index(b"\0\0", at + 6)
    while (key_end - at - 6) % 2:
        key_end = data.index(b"\0\0", key_end + 1)
    key = data[at + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    size = value_length * 2 if is_text else value_length
    value = data[cursor:cursor + size]
    cursor = (cursor + size + 3) & ~3
    children = []
    while cursor < end:
        child, cursor = version_blocks(data, cursor)
        children.append(child)
        cursor = (cursor + 3) & ~3
    return (key, value, is_text, children), end


class LauncherResources(unittest.TestCase):
    exe = None
    arch = None

    @classmethod
    def setUpClass(cls):
        cls.image, cls.found = resources(cls.exe)

    def resource(self, kind, name, language=CHINESE_PRC):
        self.assertIn((kind, name, language), self.found, f"resource {kind}/{name} in language {language}")
        return self.found[(kind, name, language)]

    def test_program_kind_and_languages(self):
        self.assertEqual(self.image.machine, self.arch)
        self.assertEqual(self.image.subsystem, 2, "a GUI program")
        for kind, name, language in self.found:
            expected = ENGLISH_US if kind == RT_MANIFEST else CHINESE_PRC
            self.assertEqual(language, expected, f"language of {kind}/{name}")

    # ---- skin package

    def package(self):
        return self.resource("ZIPRES", 102)

    def test_package_is_a_plain_zip_of_the_tabled_entries(self):
        data = self.package()
        end = data.rindex(b"PK\x05\x06")
        count, directory_size, directory_at, comment_length = struct.unpack_from("<HIIH", data, end + 10)
        self.assertEqual(comment_length, 0, "no archive comment")
        self.assertEqual(end + 22, len(data), "nothing after the end record")
        names, at = [], directory_at
        for _ in range(count):
            self.assertEqual(data[at:at + 4], b"PK\x01\x02")
            flags, method = struct.unpack_from("<HH", data, at + 8)
            name_length, extra_length, comment = struct.unpack_from("<HHH", data, at + 28)
            local = struct.unpack_from("<I", data, at + 42)[0]
            name = data[at + 46:at + 46 + name_length].decode("utf-8")
            self.assertEqual(data[local:local + 4], b"PK\x03\x04")
            local_flags, local_method = struct.unpack_from("<HH", data, local + 6)
            for where, bits, kind in (("central", flags, method), ("local", local_flags, local_method)):
                self.assertTrue(bits & 0x800, f"{name}: UTF-8 flag in the {where} header")
                self.assertEqual(kind, 8, f"{name}: deflate in the {where} header")
            self.assertNotIn("/", name, "no folders")
            names.append(name)
            at += 46 + name_length + extra_length + comment
        self.assertEqual(names, [name for name, _ in PACKAGE])
        with zipfile.ZipFile(io.BytesIO(data)) as package:
            self.assertIsNone(package.testzip())

    def test_images_have_the_tabled_sizes_and_alpha(self):
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            for name, shape in PACKAGE:
                if shape is None:
                    continue
                width, height, depth, colour = png_header(package.read(name))
                self.assertEqual((width, height), shape[:2], name)
                self.assertEqual(depth, 8, name)
                self.assertEqual(colour, 6 if shape[2] else 2, f"{name}: RGBA or RGB")

    def test_backgrounds_are_shaped_by_transparent_edges(self):
        # Shape comes from alpha: corners clear, the middle opaque. PNG
        # decoding needs no library here: zlib and the five filters suffice.
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            for name in ("background.png", "login_bg.png", "pay_bg.png"):
                alpha = decode_alpha(package.read(name))
                height, width = len(alpha), len(alpha[0])
                self.assertEqual(alpha[0][0], 0, f"{name}: top-left corner")
                self.assertEqual(alpha[height - 1][width - 1], 0, f"{name}: bottom-right corner")
                self.assertEqual(alpha[height // 2][width // 2], 255, f"{name}: middle")

    def test_layouts_match_their_tables(self):
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            for name, expected in LAYOUTS.items():
                raw = package.read(name)
                self.assertTrue(raw.startswith(b"\xef\xbb\xbf"), f"{name}: byte-order mark")
                text = raw[3:].decode("utf-8")
                self.assertTrue(text.startswith(DECLARATION), f"{name}: XML declaration")
                root = parse_layout(text)
                elements = [(e.tag, dict(e.attrib)) for e in root.iter() if isinstance(e.tag, str)]
                for (tag, attributes), (want_tag, want) in zip(elements, expected):
                    self.assertEqual(tag, want_tag, name)
                    want = {k: attributes.get(k) if v is None else v for k, v in want.items()}
                    self.assertEqual(attributes, want, f"{name}: {tag}")
                self.assertEqual(len(elements), len(expected), f"{name}: element count")
                container = root.find("Container")
                for element in container:
                    if isinstance(element.tag, str) and element.tag != "Font":
                        self.assertEqual(element.get("float"), "true", f"{name}: {element.tag} floats")
                        self.assertEqual(len(element.get("pos").split(",")), 4, f"{name}: {element.tag} pos")

    def test_window_sizes_equal_their_backgrounds(self):
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            for layout, background in (("skin.xml", "background.png"), ("login.xml", "login_bg.png"),
                                       ("pay.xml", "pay_bg.png")):
                size = parse_layout(package.read(layout)[3:].decode("utf-8")).get("size")
                width, height = (int(v) for v in size.split(","))
                self.assertEqual((width, height), png_header(package.read(background))[:2], layout)

    def test_main_layout_comments_out_four_buttons(self):
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            root = parse_layout(package.read("skin.xml")[3:].decode("utf-8"))
        container = root.find("Container")
        comments = [node.text for node in container if node.tag is ET.Comment]
        self.assertEqual(len(comments), 1)
        buttons = re.findall(r"<Button\b[^>]*>", comments[0])
        self.assertEqual(len(buttons), 4)
        names = [re.search(r'name="([^"]*)"', b).group(1) for b in buttons]
        self.assertEqual(names[:2], ["minbtn", "closebtn"])
        strip = re.compile(r"source='")
        self.assertTrue(all(strip.search(b) and "hotimage" in b and "pushedimage" in b for b in buttons[:2]),
                        "three-state strips")
        for link in buttons[2:]:
            image = re.search(r"file='([^']*)'", link).group(1)
            self.assertNotIn(image, [name for name, _ in PACKAGE], "link images are not in the package")
        self.assertEqual([e.tag for e in container if isinstance(e.tag, str)], ["Label", "Progress"])

    def test_pay_label_holds_a_raw_image_element(self):
        with zipfile.ZipFile(io.BytesIO(self.package())) as package:
            text = package.read("pay.xml").decode("utf-8")
        value = re.search(r'<Label name="qrcode"[^\n]* text="([^"]*)"', text).group(1)
        self.assertRegex(value, r"^<i file='[A-Z]:\\[^']*\\qrcode\.png'>$")

    # ---- icon, version, manifest

    def test_icon_group_holds_eight_32_bit_images(self):
        group = self.resource(RT_GROUP_ICON, 104)
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, len(ICON_SIZES)))
        sizes = []
        for i in range(count):
            width, height, _, _, planes, bits, length, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            side = width or 256
            self.assertEqual((width, height), (side % 256, side % 256))
            self.assertEqual(bits, 32, f"{side} px: 32 bits")
            data = self.resource(RT_ICON, icon_id)
            self.assertEqual(len(data), length)
            if side == 256:
                self.assertEqual(png_header(data), (256, 256, 8, 6), "256 px: RGBA PNG")
            else:
                header = struct.unpack_from("<IiiHHI", data)
                self.assertEqual(header, (40, side, 2 * side, 1, 32, 0), f"{side} px: 32-bit bitmap")
                mask_row = ((side + 31) // 32) * 4
                self.assertEqual(len(data), 40 + side * side * 4 + mask_row * side, f"{side} px: size")
            sizes.append(side)
        self.assertEqual(sorted(sizes), ICON_SIZES)

    def test_version_block(self):
        (key, fixed, _, children), _ = version_blocks(self.resource(RT_VERSION, 1))
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (0x10000, 0, 0x10000, 0), "1.0.0.0")
        blocks = {child[0]: child for child in children}
        tables = blocks["StringFileInfo"][3]
        self.assertEqual([t[0] for t in tables], ["080404b0"])
        strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in tables[0][3]}
        self.assertEqual(strings["FileDescription"], LAUNCHER_TITLE)
        self.assertEqual(strings["ProductName"], LAUNCHER_TITLE)
        self.assertEqual(strings["FileVersion"], "1.0.0.0")
        self.assertEqual(strings["ProductVersion"], "1.0.0.0")
        translation = blocks["VarFileInfo"][3][0]
        self.assertEqual(struct.unpack("<HH", translation[1]), (0x0804, 1200))

    def test_manifest(self):
        root = ET.fromstring(self.resource(RT_MANIFEST, 1, ENGLISH_US))
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
        level = root.find(".//v3:requestedExecutionLevel", ns)
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        identities = root.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
        self.assertEqual(len(identities), 1)
        identity = identities[0].attrib
        self.assertEqual(identity["name"], "Microsoft.Windows.Common-Controls")
        self.assertEqual(identity["version"], "6.0.0.0")
        self.assertEqual(identity["processorArchitecture"], self.arch)
        self.assertEqual(identity["publicKeyToken"], "6595b64144ccf1df")


def decode_alpha(data):
    """Rows of alpha values of an 8-bit RGBA, non-interlaced PNG."""
    import zlib
    width, height, depth, colour = png_header(data)
    if (depth, colour) != (8, 6) or data[28] != 0:
        raise ValueError("expected a non-interlaced 8-bit RGBA PNG")
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        if kind == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride, rows, prior = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = prior[i]
            c = prior[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row[3::4])
        prior = row
    return rows


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("x86", "amd64"):
        sys.exit("usage: check_launcher_resources.py LAUNCHER.exe x86|amd64")
    LauncherResources.exe, LauncherResources.arch = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
