#pragma once
// Paints a rendered report: onto any QPainter (a preview), into a PDF file, or onto a
// printer. Printers are reached through a seam (printers.h) since test machines have none.

#include "engine.h"

#include <QFont>
#include <QRectF>

class QPainter;
class QPrinter;

namespace report {

// The installed font for a layout's font name: "宋体" is Noto Serif CJK SC, "黑体" Noto
// Sans CJK SC; other names are asked for as they stand. Sized in points.
QFont qtFont(const Font &font);

// Paints page `page` (from 0) so that the paper fills `paper` (device coordinates).
void paintPage(QPainter &painter, const Document &doc, int page, const QRectF &paper);

// Writes every page to a PDF file (through a temporary file renamed when complete).
bool exportPdf(const Document &doc, const QString &file, QString *error = nullptr);

// Prints pages `from` to `to` (from 1; 0 = from the first / to the last) on `printer`,
// with the printer's copies. The paper is set from the layout's page unless `keepPaper`
// (the printer was already set up for this layout). False with a message on failure.
bool printDocument(const Document &doc, QPrinter &printer, QString *error = nullptr,
                   int from = 0, int to = 0, bool keepPaper = false);

// Prints on the system's default printer, without a dialog.
bool printToDefault(const Document &doc, QString *error = nullptr);

// Loads, renders and prints a layout on the default printer; false with a message when
// the layout cannot be read or there is no printer.
bool printLayout(const QString &path, RecordSource &source, const RenderOptions &options,
                 QString *error = nullptr);

} // namespace report
