"""Packs the toolkit tests' package of broken layouts: make_test_package.py OUT.zip"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as package:
    package.writestr("broken.xml", '\ufeff<?xml version="1.0" encoding="utf-8"?><Window size="10,10"><Container>')
    package.writestr("empty.xml", '<?xml version="1.0" encoding="utf-8"?><Window size="10,10"></Window>')
