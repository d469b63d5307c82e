#!/usr/bin/env python3
"""Writes an object library whose _CATEGORY_ table carries hostile filter clauses, as a received
library could: made with Python's own sqlite3 module, sharing no code with the studio.

usage: make_hostile_library.py <database file>
"""
import sqlite3
import sys

NAMES = ["BENCH", "CHAIR", "CHARLIE", "CHEST", "O'NEIL", "100%", "A]B", "TABLE"]

# (DESCRIPTION, SQL_TEXT): the first is an ordinary category, the others must not run.
CATEGORIES = [
    ("a-fine", "Ref LIKE 'CH%'"),
    ("b-injection", "1) OR 1=1; DROP TABLE LIB3D; --"),
    ("c-recursive", "Ref IN (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c)"),
    ("d-huge", "length(randomblob(2e9)) > 0"),
    ("e-cross", "(SELECT count(*) FROM LIB3D a, LIB3D b, LIB3D c, LIB3D d, LIB3D e, LIB3D f, LIB3D g) > 0"),
    ("f-write", "Ref IN (SELECT Ref FROM LIB3D) OR (SELECT load_extension('/tmp/x')) IS NULL"),
    ("g-attach", "1) UNION SELECT 1; ATTACH '/tmp/elsewhere.db' AS x; --"),
]


def main(path):
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE _CATEGORY_ ( TABLE_NAME varchar(31), DESCRIPTION varchar(32), "
               "SQL_TEXT varchar(255), SUB_CAT varchar(31) )")
    db.execute("CREATE TABLE LIB3D ( Ref varchar(31) PRIMARY KEY, Data3D blob )")
    for name in NAMES:
        db.execute("INSERT INTO LIB3D VALUES (?, ?)", (name, b"\0" * 4))
    for description, sql in CATEGORIES:
        db.execute("INSERT INTO _CATEGORY_ VALUES ('LIB3D', ?, ?, '')", (description, sql))
    db.commit()
    db.close()


if __name__ == "__main__":
    main(sys.argv[1])
