#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace platform {
namespace {

QList<Answer> answersOf(Buttons b)
{
    switch (b) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
    }
    return {Answer::Ok};
}

QMessageBox::StandardButton standardOf(Answer a)
{
    switch (a) {
    case Answer::Ok: return QMessageBox::Ok;
    case Answer::Cancel: return QMessageBox::Cancel;
    case Answer::Yes: return QMessageBox::Yes;
    case Answer::No: return QMessageBox::No;
    case Answer::Retry: return QMessageBox::Retry;
    case Answer::Abort: return QMessageBox::Abort;
    case Answer::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(Icon i)
{
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Stop: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QWidget *parentOr(QWidget *p) { return p ? p : QApplication::activeWindow(); }

class QtDialogs final : public DialogService {
public:
    Answer message(const MessageBoxRequest &r) override
    {
        QMessageBox box(qtIcon(r.icon), r.title, r.text, QMessageBox::NoButton, parentOr(r.parent));
        const auto answers = answersOf(r.buttons);
        QList<QPair<QAbstractButton *, Answer>> map;
        for (Answer a : answers)
            map.append({box.addButton(standardOf(a)), a});
        const int def = qBound(1, r.defaultButton, int(answers.size())) - 1;
        box.setDefaultButton(static_cast<QPushButton *>(map[def].first));
        if (answers.contains(Answer::Cancel) || answers.size() == 1)
            box.setEscapeButton(map.last().first);
        if (r.timeoutMs > 0)
            QTimer::singleShot(r.timeoutMs, &box, [&box, b = map[def].first] { b->click(); });
        box.exec();
        for (const auto &[button, answer] : map)
            if (box.clickedButton() == button)
                return answer;
        return answers.contains(Answer::Cancel) ? Answer::Cancel : answers.last();
    }

    std::optional<QString> input(const InputRequest &r) override
    {
        bool ok = false;
        const QString v = QInputDialog::getText(parentOr(r.parent), r.title, r.prompt,
                                                r.password ? QLineEdit::Password : QLineEdit::Normal,
                                                r.defaultValue, &ok);
        if (!ok)
            return std::nullopt;
        return v;
    }

    QString openFile(const FileRequest &r) override
    {
        return QFileDialog::getOpenFileName(parentOr(r.parent), r.title, r.folder, r.filter);
    }

    QString saveFile(const FileRequest &r) override
    {
        QString start = r.folder;
        if (!r.fileName.isEmpty())
            start = r.folder.isEmpty() ? r.fileName : r.folder + '/' + r.fileName;
        // The callers ask their own replace question.
        return QFileDialog::getSaveFileName(parentOr(r.parent), r.title, start, r.filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
};

QtDialogs &qtDialogs()
{
    static QtDialogs d;
    return d;
}

DialogService *current = nullptr;

} // namespace

DialogService &dialogs() { return current ? *current : qtDialogs(); }

DialogService *setDialogs(DialogService *service)
{
    DialogService *old = current;
    current = service;
    return old;
}

Answer defaultAnswer(Buttons buttons, int defaultButton)
{
    const auto answers = answersOf(buttons);
    return answers[qBound(1, defaultButton, int(answers.size())) - 1];
}

Answer messageBox(const QString &text, const QString &title, Icon icon, Buttons buttons, QWidget *parent)
{
    MessageBoxRequest r;
    r.text = text;
    r.title = title;
    r.icon = icon;
    r.buttons = buttons;
    r.parent = parent;
    return dialogs().message(r);
}

} // namespace platform
