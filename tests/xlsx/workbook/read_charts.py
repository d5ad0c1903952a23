# Prints what a spreadsheet reader finds in a workbook's texts and charts:
# every non-empty cell and comment, and of every chart its title and, per
# series, the title, the references of the categories and values and the
# cells those references name.
import sys

import openpyxl
from openpyxl.utils.cell import range_to_tuple


def title_text(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return None
    return "".join(run.t for p in title.tx.rich.p for run in (p.r or []))


def series_title(series):
    if series.tx is None:
        return None
    if series.tx.v is not None:
        return series.tx.v
    # A text reference names its cell; without one a reader has no title.
    return "reference " + repr(series.tx.strRef.f if series.tx.strRef is not None else None)


def cells(book, reference):
    try:
        name, (first_col, first_row, last_col, last_row) = range_to_tuple(reference)
    except ValueError:
        return "unreadable reference"
    name = name.replace("''", "'")
    if name not in book.sheetnames:
        return "no sheet " + repr(name)
    sheet = book[name]
    return [sheet.cell(row=r, column=c).value for r in range(first_row, last_row + 1)
            for c in range(first_col, last_col + 1)]


book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("sheet", repr(sheet.title))
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is not None:
                print(cell.coordinate, repr(cell.value))
            if cell.comment is not None:
                print("comment", cell.coordinate, repr(cell.comment.text))
    for chart in sheet._charts:
        print("chart", repr(title_text(chart.title)))
        for series in chart.series:
            print("series", repr(series_title(series)))
            for part, data in (("categories", series.cat), ("values", series.val)):
                reference = data.numRef.f if data is not None and data.numRef is not None else None
                print(" ", part, reference, cells(book, reference) if reference else None)
