#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CUT = b"\n----\n"


def put(target, name, data):
    with open(os.path.join(HERE, "corpus", target, name), "wb") as f:
        f.write(data)


def pascal(rec, off, text):
    rec[off] = len(text)
    rec[off + 1:off + 1 + len(text)] = text


def user(name, level, expiry=b"00-00-00", comment=b""):
    rec = bytearray((i * 7 + level) & 0xFF for i in range(1016))
    pascal(rec, 0, name)
    pascal(rec, 302, comment)
    struct.pack_into("<H", rec, 450, level)
    pascal(rec, 905, expiry)
    return bytes(rec)


def template(name, level, days, comment=b"Validated"):
    rec = bytearray(286)
    rec[0:len(name)] = name
    rec[61:61 + len(comment)] = comment
    struct.pack_into("<HH", rec, 151, level, days)
    for off in range(165, 171):
        rec[off] = 2
    return bytes(rec)


def config(userpath):
    rec = bytearray(2000)
    rec[239:239 + len(userpath)] = userpath
    return bytes(rec)


INI = (b"[GENERAL]\r\nLOGLEVEL = 4\r\n[PATHS]\r\nLOGPATH = Q.LOG\r\n"
       b"[VALPATH]\r\n5 = NEWUSER\r\n10 = REGULAR\r\n15 = newuser\r\n")
put("settings", "plain", INI)
put("settings", "drives", b"; comment\r\n[DRIVES]\r\nC = .\r\nD =\r\n[GENERAL]\r\nLOGLEVEL=$1F\r\n\x1a junk")
put("settings", "levels", b"[general]\nloglevel = -2147483648\n[GENERAL]\nLOGLEVEL = 300\n[PATHS]\nLOGPATH=C:\\Q.LOG\n")
put("settings", "empty", b"")

put("path", "drives", b"C=.\nD=data\n" + CUT + b"C:\\sys\\CONFIG.PRO" + CUT + b"d:users.bbs")
put("path", "case", b"" + CUT + b"a\\b\\c\\d.TXT" + CUT + b"/x y/Z" + CUT + b"Data/new.bbs")
put("path", "missing", b"Z=nowhere\n" + CUT + b"Z:\\a" + CUT + b"SYS\\NO\\FILE" + CUT + b"\\\\\\")

users = [user(b"Ann Able", 5), user(b"Bob Baker", 10, b"12-31-99"),
         user(b"Cy Cole", 15, comment=b"~wait"), user(b"Di Dunn", 10),
         user(b"\x1b[2JEve\r\n\x1a\x00\xff", 5, comment=b"\x1b]0;x\x07")]
exts = [bytes((i * 3 + n) & 0xFF for i in range(711)) for n in range(len(users))]
templates = template(b"NEWUSER", 20, 30) + template(b"REGULAR", 30, 365) + template(b"NEWUSER", 99, 0)
base = [INI, config(b"DATA\\"), templates, b"".join(users), b"".join(exts)]
put("pass", "board", CUT.join(base))
put("pass", "short_ext", CUT.join(base[:4] + [exts[0] + exts[1][:100]]))
put("pass", "part_user", CUT.join(base[:3] + [b"".join(users) + b"\x01\x02\x03"] + base[4:]))
put("pass", "marker", CUT.join(base + [b"An unfinished pass\r\nUSERS.BAK\r\n"]))
put("pass", "twice", CUT.join(base + [b"", b"V\nV"]))
