#pragma once
// What the record forms share: their arguments from the table of windows, and their frame.

#include <QVariantList>
#include <QWidget>

namespace records {

// The i-th argument as a whole number; `fallback` when it is missing or not a number.
inline qint64 numberArg(const QVariantList &args, int i, qint64 fallback)
{
    if (i >= args.size() || !args.at(i).isValid())
        return fallback;
    bool ok = false;
    const qint64 n = args.at(i).toLongLong(&ok);
    return ok ? n : fallback;
}

// A title bar with a close box, without the maximise, minimise and help buttons.
inline void useRecordFrame(QWidget *form)
{
    form->setWindowFlags((form->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
                         & ~(Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowContextHelpButtonHint));
}

} // namespace records
