#!/usr/bin/python3
"""The reference side of pdf_bench: ReportLab printing the same report rows as a PDF.

  pdf_reference.py reportlab CSV FONTS_DIR OUT   best of 3 CPU seconds
  pdf_reference.py once CSV FONTS_DIR OUT        one printout, nothing printed: the whole run
                                                 (interpreter, imports, reading) is timed outside

The document matches ours: A4 with the same margins, Public Sans embedded, a platypus table
whose header row repeats on every page, and "Page N of M" in every footer (a second pass over
the saved pages, as ReportLab does it). Prints one number (CPU seconds of this process: the
machine may be shared), or "missing reportlab" when the package is not installed.
"""
import csv
import sys

from transfer_bench import best_of


def reportlab_printout(csv_path, fonts_dir, out_path):
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    from reportlab.platypus import SimpleDocTemplate, Table, TableStyle

    pdfmetrics.registerFont(TTFont("PublicSans", fonts_dir + "/PublicSans-Regular.ttf"))
    pdfmetrics.registerFont(TTFont("PublicSans-Bold", fonts_dir + "/PublicSans-Bold.ttf"))
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    width, height = A4

    class NumberedCanvas(canvas.Canvas):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self._pages = []

        def showPage(self):
            self._pages.append(dict(self.__dict__))
            self._startPage()

        def save(self):
            count = len(self._pages)
            for page in self._pages:
                self.__dict__.update(page)
                self.setFont("PublicSans", 8)
                self.drawRightString(width - 36, 30, "Page %d of %d" % (self._pageNumber, count))
                super().showPage()
            super().save()

    def header(c, doc):
        c.setFont("PublicSans-Bold", 16)
        c.drawString(36, height - 52, "City Diagnostic Lab")
        c.setFont("PublicSans-Bold", 13)
        c.setFillColor(colors.HexColor("#0B6E99"))
        c.drawRightString(width - 36, height - 50, "DAILY COLLECTION")
        c.setFillColor(colors.black)

    doc = SimpleDocTemplate(out_path, pagesize=A4, leftMargin=36, rightMargin=36, topMargin=80,
                            bottomMargin=48, title="Daily collection")
    table = Table(rows, repeatRows=1)
    table.setStyle(TableStyle([
        ("FONT", (0, 0), (-1, 0), "PublicSans-Bold", 9),
        ("FONT", (0, 1), (-1, -1), "PublicSans", 9),
        ("BACKGROUND", (0, 0), (-1, 0), colors.HexColor("#0B6E99")),
        ("TEXTCOLOR", (0, 0), (-1, 0), colors.white),
        ("ALIGN", (-1, 0), (-1, -1), "RIGHT"),
        ("LINEBELOW", (0, 0), (-1, -1), 0.5, colors.HexColor("#D0D8E2")),
    ]))
    doc.build([table], onFirstPage=header, onLaterPages=header, canvasmaker=NumberedCanvas)


def main():
    if sys.argv[1] == "reportlab":
        try:
            import reportlab  # noqa: F401
        except ImportError:
            print("missing reportlab")
            return
        print(best_of(3, lambda: reportlab_printout(sys.argv[2], sys.argv[3], sys.argv[4])))
    elif sys.argv[1] == "once":
        reportlab_printout(sys.argv[2], sys.argv[3], sys.argv[4])


if __name__ == "__main__":
    main()
