#!/usr/bin/python3
"""Writes the sample workbooks of examples/, each as .xlsx (openpyxl) and .xls (xlwt).

products, customers, delivery-items: sheets that import into the demo business database
(`varnelo-excel-cli init-db --demo`). The row under the titles holds the Chinese column names:
the import never takes a sheet's first record, so it is the natural place for them. Each sheet
also holds a key the demo database already has, and the products sheet one key twice, so that
the report shows rows left out.

refusals: one sheet for each way an import is refused or stopped.

Run from anywhere: /usr/bin/python3 examples/make_examples.py
"""
import datetime
import os

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
D = datetime.date

PRODUCTS = [
    ["GoodsNO", "GoodsName", "Spec", "Unit", "Price", "Remark"],
    ["商品编号", "商品名称", "规格", "单位", "单价（元）", "备注"],
    ["P1001", "矿泉水", "550ml×24", "箱", 28.5, "数据库里已有"],
    ["P2001", "纯牛奶", "250ml×12", "箱", 39.9, "冷藏"],
    ["P2002", "酱油", "500ml", "瓶", 8.5, D(2026, 12, 20)],
    ["P2003", "大米", "10kg", "袋", 56, None],
    ["P2002", "酱油（重复）", "500ml", "瓶", 8.5, "同一编号第二次出现"],
    ["P2004", "食用油", "5L", "桶", 79.8, "促销"],
]

CUSTOMERS = [
    ["CustomerID", "CustomerName", "Contact", "Phone", "Address", "Remark"],
    ["客户编码", "客户名称", "联系人", "电话", "地址", "备注"],
    ["C002", "阳光超市", "李强", "13800000002", "人民大道88号", "数据库里已有"],
    ["C004", "好邻居便利店", "赵刚", "13800000004", "解放路5号", D(2026, 11, 28)],
    ["C005", "平安药房", "陈静", "13800000005", "建设路101号", None],
    ["C006", "幸福面馆", "刘洋", "13800000006", "文化街7号", "月结"],
]

DELIVERY_ITEMS = [
    ["ID1", "GoodsNO", "GoodsName", "Unit", "Quantity", "Price", "SumMoney", "OrderDate"],
    ["送货单号", "商品编号", "商品名称", "单位", "数量", "单价", "金额", "送货日期"],
    [1, "P1001", "矿泉水", "箱", 2, 28.5, 57, D(2026, 12, 1)],
    [1, "P2001", "纯牛奶", "箱", 3, 39.9, 119.7, D(2026, 12, 1)],
    [2, "P2003", "大米", "袋", 2, 56, 112, D(2026, 12, 2)],
    [2, "P2004", "食用油", "桶", 1, 79.8, 79.8, D(2026, 12, 2)],
]

REFUSALS = {
    # The key column GoodsNO is missing: the first record compared stops the import.
    "Products_缺少编号列": [
        ["GoodsName", "Unit", "Price"],
        ["商品名称", "单位", "单价"],
        ["白砂糖", "袋", 6.5],
        ["食盐", "袋", 2.5],
    ],
    # Origin is not a column of T_Product: the first new row stops the import, nothing is stored.
    "Products_多出一列": [
        ["GoodsNO", "GoodsName", "Origin"],
        ["商品编号", "商品名称", "产地"],
        ["P3001", "白砂糖", "广西"],
        ["P3002", "食盐", "四川"],
    ],
    # "十二元" is no number for Price: the rows before it stay imported.
    "Products_单价不是数字": [
        ["GoodsNO", "GoodsName", "Price"],
        ["商品编号", "商品名称", "单价"],
        ["P3001", "白砂糖", 6.5],
        ["P3002", "食盐", "十二元"],
        ["P3003", "味精", 9.9],
    ],
    # "Customer" is not "customers": the sheet name chooses no target table.
    "Customer": [
        ["CustomerID", "CustomerName"],
        ["客户编码", "客户名称"],
        ["C007", "红星饭店"],
    ],
}


def write_xlsx(path, sheets):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows in sheets.items():
        sheet = book.create_sheet(name)
        for r, row in enumerate(rows, start=1):
            for c, value in enumerate(row, start=1):
                if value is None:
                    continue
                cell = sheet.cell(row=r, column=c, value=value)
                if isinstance(value, datetime.date):
                    cell.number_format = "yyyy-mm-dd"
        for c in range(1, len(rows[0]) + 1):
            sheet.column_dimensions[openpyxl.utils.get_column_letter(c)].width = 14
    book.save(path)


def write_xls(path, sheets):
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for name, rows in sheets.items():
        sheet = book.add_sheet(name)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                if value is None:
                    continue
                if isinstance(value, datetime.date):
                    sheet.write(r, c, value, date_style)
                else:
                    sheet.write(r, c, value)
        for c in range(len(rows[0])):
            sheet.col(c).width = 14 * 256
    book.save(path)


def main():
    workbooks = {
        "products": {"Products": PRODUCTS},
        "customers": {"Customers": CUSTOMERS},
        "delivery-items": {"DeliveryOrder": DELIVERY_ITEMS},
        "refusals": REFUSALS,
    }
    for stem, sheets in workbooks.items():
        write_xlsx(os.path.join(HERE, stem + ".xlsx"), sheets)
        write_xls(os.path.join(HERE, stem + ".xls"), sheets)


if __name__ == "__main__":
    main()
