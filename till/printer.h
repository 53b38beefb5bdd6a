#pragma once
// The receipt printer of the device object: prints texts, and prints report layouts either
// through the report engine (a printer with a driver) or as plain text rendered from the
// layout (a printer on a serial or parallel port).

#include "engine.h"
#include "pos_device.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace till {

class ReceiptPrinter : public PortDevice, public report::RenderListener {
public:
    // Rendering for the printer (driver types) or no engine output (port types).
    enum class ListenerMode { Render, NoOutput };

    explicit ReceiptPrinter(POS &pos);

    ListenerMode listenerMode = ListenerMode::Render;
    // The capture path: the capture's name, the band code stored with captured items and
    // the captured text.
    QString cursor;
    int bandobjcode = 0;
    QString text;

    // As the other members' Set; then the listener mode follows the type.
    void Set(std::optional<QString> type = std::nullopt, std::optional<QString> port = std::nullopt,
             std::optional<QString> settings = std::nullopt,
             std::optional<QString> command = std::nullopt);

    // Nothing when disabled. Serial and parallel types get the text in GB18030 through their
    // port; any other type sends it raw to the default printer, failures ignored.
    void Print(const QString &text);

    // Prints a layout over the caller's records with the report variables of the till.
    // False when disabled, the layout cannot be read or the port fails. Port types print the layout as text;
    // any other type prints it through the report engine on the default printer, no dialog.
    bool RunReport(const QString &layoutPath, report::RecordSource &records);

    // The layout as receipt text, one text row per tenth of an inch: head items, the detail
    // items of every record each followed by LF (the last LF cut), tail items, then five LF.
    // Empty, with *error set, when the layout cannot be read. Leaves the records at their end.
    QString GetReportText(const QString &layoutPath, report::RecordSource &records,
                          QString *error = nullptr);
    // The same with the variables given (the till's own are taken above).
    static QString reportText(const QString &layoutPath, report::RecordSource &records,
                              const QVariantMap &variables, QString *error = nullptr);

    // One item on the evaluator's current record: CR (new row) or a blank, then its text;
    // empty when its print condition is false.
    static QString EvaluateValue(report::Evaluator &evaluator, const report::LayoutObject &item,
                                 bool newRow);

    // The capture path: a report engine that renders through this member calls these.
    struct CapturedItem {
        int left = 0, top = 0, width = 0, height = 0;
        QString text;
        int bandCode = 0;
    };
    void BeforeReport();
    void Render(int left, int top, int width, int height, const QString &itemText);
    void AfterReport();
    // The same, as the engine's listener.
    void beforeReport() override { BeforeReport(); }
    void render(const report::DisplayItem &item) override;
    void afterReport() override { AfterReport(); }

private:
    bool printThroughEngine(const QString &layoutPath, report::RecordSource &records);
    bool sendText(const QString &text);

    QList<CapturedItem> captured_;
    int captures_ = 0;
};

} // namespace till
