"""Imports each workbook of examples/ with the companion into a fresh demo business database and
checks what the user guide promises: the report, the rows that went in with their numbers, the
rows left out, and each refusal with its message.

Usage: import_examples_test.py VARNELO_EXCEL_CLI EXAMPLES_DIR"""
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

CLI = os.path.abspath(sys.argv[1])
EXAMPLES = os.path.abspath(sys.argv[2])
FORMATS = {"xlsx": "2007", "xls": "2003"}

PRODUCT_KEYS = "select group_concat(GoodsNO || ':' || ID1, ' ') from (select * from T_Product order by ID1)"
COUNTER = "select ID1 from T_SysID"

# workbook, sheet, exit status, text the companion prints, then (query, expected first value) pairs.
CASES = [
    ("products", "Products", 0, "提示: 本次成功导入 4 条产品资料！", [
        # P1001 is already there; the second P2002 is left out; numbers go on from T_SysID 6.
        (PRODUCT_KEYS, "P1001:1 P1002:2 P1003:3 P2001:7 P2002:8 P2003:9 P2004:10"),
        (COUNTER, 10),
        ("select GoodsName || '|' || Spec || '|' || Unit || '|' || Price || '|' || Remark from T_Product where GoodsNO='P2002'",
         "酱油|500ml|瓶|8.5|2026-12-20"),
        ("select Price from T_Product where GoodsNO='P2001'", 39.9),
        ("select count(*) from T_Product where GoodsNO='商品编号'", 0),  # the first record never goes in
        ("select count(*) from T_Product where State=1", 7),
    ]),
    ("customers", "Customers", 0, "提示: 本次成功导入 3 条客户信息！", [
        ("select group_concat(CustomerID || ':' || ID1, ' ') from (select * from T_Customers order by ID1)",
         "C001:4 C002:5 C003:6 C004:7 C005:8 C006:9"),
        ("select CustomerName || '|' || Phone || '|' || Remark from T_Customers where CustomerID='C004'",
         "好邻居便利店|13800000004|2026-11-28"),
        (COUNTER, 9),
    ]),
    ("delivery-items", "DeliveryOrder", 0, "提示: 本次成功导入 3 条产品资料！", [
        # The sheet's ID1 names the delivery order of each item.
        ("select group_concat(ID1 || ':' || GoodsNO, ' ') from (select * from T_Deliveryorder_Item order by ItemID)",
         "1:P1001 1:P1003 2:P1002 1:P2001 2:P2003 2:P2004"),
        ("select Quantity || '|' || SumMoney || '|' || OrderDate from T_Deliveryorder_Item where GoodsNO='P2001'",
         "3.0|119.7|2026-12-01"),
        (COUNTER, 9),
    ]),
    ("refusals", "Products_缺少编号列", 1, "Field 'GoodsNO' not found", [
        ("select count(*) from T_Product", 3),
        (COUNTER, 6),
    ]),
    ("refusals", "Products_多出一列", 1, "Field 'Origin' not found", [
        ("select count(*) from T_Product", 3),
        (COUNTER, 6),
    ]),
    ("refusals", "Products_单价不是数字", 1, "'十二元' is not a valid", [
        # The row before the bad value stays, and T_SysID covers it.
        ("select group_concat(GoodsNO || ':' || ID1, ' ') from (select * from T_Product where ID1 > 6)", "P3001:7"),
        (COUNTER, 7),
    ]),
    ("refusals", "Customer", 1, "names no target", [
        ("select count(*) from T_Customers", 3),
        (COUNTER, 6),
    ]),
]


class ExamplesImport(unittest.TestCase):
    def fresh_database(self):
        """A new demo business database and the settings that name it."""
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.db = os.path.join(self.dir.name, "Client.sdb")
        self.ini = os.path.join(self.dir.name, "DataSet.ini")
        self.run_cli("init-db", "--demo", self.db)
        self.run_cli("settings", "write", "--path", self.db, self.ini)

    def run_cli(self, *args, status=0):
        done = subprocess.run([CLI, *args], capture_output=True, text=True, cwd=self.dir.name)
        self.assertEqual(done.returncode, status, f"{args}: {done.stdout}{done.stderr}")
        return done.stdout + done.stderr

    def import_sheet(self, path, sheet, office, status=0):
        return self.run_cli("import", path, "--sheet", sheet, "--office", office, "--yes",
                            "--settings", self.ini, status=status)

    def query(self, sql):
        with sqlite3.connect(self.db) as db:
            return db.execute(sql).fetchone()[0]

    def test_each_example_imports_as_the_guide_says(self):
        for ext, office in FORMATS.items():
            for stem, sheet, status, text, checks in CASES:
                with self.subTest(workbook=f"{stem}.{ext}", sheet=sheet):
                    self.fresh_database()
                    output = self.import_sheet(os.path.join(EXAMPLES, f"{stem}.{ext}"), sheet, office, status)
                    self.assertIn(text, output)
                    for sql, expected in checks:
                        self.assertEqual(self.query(sql), expected, sql)

    def test_a_second_import_finds_nothing_new(self):
        for ext, office in FORMATS.items():
            with self.subTest(format=ext):
                self.fresh_database()
                path = os.path.join(EXAMPLES, f"products.{ext}")
                self.import_sheet(path, "Products", office)
                self.assertIn("提示: 产品资料已经存在无需导入！", self.import_sheet(path, "Products", office))
                self.assertEqual(self.query(COUNTER), 10)

    def test_data_analysis_after_the_delivery_items(self):
        self.fresh_database()
        self.import_sheet(os.path.join(EXAMPLES, "delivery-items.xlsx"), "DeliveryOrder", "2007")
        self.assertIn("提示: 处理完毕！", self.run_cli("recalc-orders", "--yes", "--settings", self.ini))
        # Order 1 is unpaid: 57 + 64 + 119.7; order 2 is paid: 135 + 112 + 79.8 less its 50.
        self.assertEqual(
            self.query("select group_concat(ID1 || ':' || round(AmountMoney, 2) || ':' || round(BalanceMoney, 2), ' ') "
                       "from (select * from T_DeliveryOrder order by ID1)"),
            "1:240.7:240.7 2:276.8:0.0")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
