/*
 * Answers requests for message boxes, inputs and file names with Qt's dialogs, or with whichever
 * service setDialogs() installed. Callers reach the service in force through dialogs(), and
 * messageBox() is a thin wrapper that fills a request for it. The Qt service takes note of the
 * window that has the keyboard before it builds a dialog and activates that window after the
 * dialog is gone. Buttons, their order and the default come from one table, which defaultAnswer()
 * reads as well.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QInputDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace platform {
namespace {

// The order here carries meaning: default buttons are counted along it from 1, and Cancel, where
// present, stands last because message() takes the last button as the escape button.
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

// Without a parent the active window is used, so the dialog still belongs to a window when there
// is one; the result may be null.
QWidget *parentOr(QWidget *p) { return p ? p : QApplication::activeWindow(); }

// The window on screen with the keyboard. Just after a window closed, the platform may not
// have said yet that it lost the keyboard.
QWidget *activeShown()
{
    QWidget *w = QApplication::activeWindow();
    return w && w->isVisible() ? w : nullptr;
}

// The window to give the keyboard back to after a dialog: the one with it now, else the
// dialog's parent window, else the modal window on screen.
QWidget *keyboardOwner(QWidget *parent)
{
    if (QWidget *w = activeShown())
        return w;
    if (parent)
        return parent->window();
    return QApplication::activeModalWidget();
}

// The file dialog's size and date columns in the system's forms (Chinese units,
// yyyy/MM/dd), whatever the desktop's locale.
class FileListDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int SizeColumn = 1, DateColumn = 3;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The path is kept with the item of column 0, so the size and date cells ask their sibling
        // there. Without a path the text Qt prepared stays.
        const QString path = index.siblingAtColumn(0).data(QFileSystemModel::FilePathRole).toString();
        if (path.isEmpty())
            return;
        const QFileInfo fi(path);
        if (index.column() == DateColumn)
            option->text = fi.lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
        else if (index.column() == SizeColumn && fi.isFile())
            option->text = QLocale().formattedDataSize(fi.size());
    }
};

void fitFileList(QFileDialog &d)
{
    auto *tree = d.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!tree)
        return;   // the desktop's own dialog
    // The view does not take ownership of a column delegate; the tree as its parent is what
    // deletes it with the dialog.
    auto *delegate = new FileListDelegate(tree);
    tree->setItemDelegateForColumn(FileListDelegate::SizeColumn, delegate);
    tree->setItemDelegateForColumn(FileListDelegate::DateColumn, delegate);
    // Measured from a sample date in the tree's own font, plus 24 pixels to spare. The column is
    // only ever widened, never narrowed below the size it already has.
    const int width = tree->fontMetrics().horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + 24;
    QHeaderView *h = tree->header();
    h->resizeSection(FileListDelegate::DateColumn, std::max(h->sectionSize(FileListDelegate::DateColumn), width));
}

class QtDialogs final : public DialogService {
public:
    Answer message(const MessageBoxRequest &r) override
    {
        // Declared before the box, so it notes the window before the box takes the keyboard and,
        // being destroyed in reverse order, gives it back only after the box is gone.
        const KeyboardReturn back(keyboardOwner(r.parent));
        QMessageBox box(qtIcon(r.icon), r.title, r.text, QMessageBox::NoButton, parentOr(r.parent));
        const auto answers = answersOf(r.buttons);
        // Keeps each button Qt created beside its answer, so the click can be translated back
        // after exec().
        QList<QPair<QAbstractButton *, Answer>> map;
        for (Answer a : answers)
            map.append({box.addButton(standardOf(a)), a});
        // A number out of range is pulled to the nearest button: with Yes and No, 3 becomes 2 and
        // then index 1, which is No, and 0 becomes index 0, which is Yes.
        const int def = qBound(1, r.defaultButton, int(answers.size())) - 1;
        box.setDefaultButton(static_cast<QPushButton *>(map[def].first));
        if (answers.contains(Answer::Cancel) || answers.size() == 1)
            box.setEscapeButton(map.last().first);
        // The time-out clicks the default button, so it takes the same way out as a person's
        // click. With the box as context, the timer's call is dropped once the box is destroyed,
        // and the captured references are not used after their end.
        if (r.timeoutMs > 0)
            QTimer::singleShot(r.timeoutMs, &box, [&box, b = map[def].first] { b->click(); });
        box.exec();
        for (const auto &[button, answer] : map)
            if (box.clickedButton() == button)
                return answer;
        // Reached when none of the buttons was recorded as clicked: the answer is Cancel where it
        // is offered, else the last one, such as No for Yes and No.
        return answers.contains(Answer::Cancel) ? Answer::Cancel : answers.last();
    }

    std::optional<QString> input(const InputRequest &r) override
    {
        const KeyboardReturn back(keyboardOwner(r.parent));
        // Tells a cancelled dialog from an empty text that was confirmed: the first gives nullopt,
        // the second an empty string.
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
        const KeyboardReturn back(keyboardOwner(r.parent));
        QFileDialog d(parentOr(r.parent), r.title, r.folder, r.filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        return run(d, r);
    }

    QString saveFile(const FileRequest &r) override
    {
        const KeyboardReturn back(keyboardOwner(r.parent));
        // Folder and proposed name go to Qt as one path: "D:/data" and "a.dbk" start the dialog in
        // D:/data with a.dbk filled in. Without a folder the name stands alone.
        QString start = r.folder;
        if (!r.fileName.isEmpty())
            start = r.folder.isEmpty() ? r.fileName : r.folder + '/' + r.fileName;
        QFileDialog d(parentOr(r.parent), r.title, start, r.filter);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        // The callers ask their own replace question.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        return run(d, r);
    }

private:
    // The part openFile() and saveFile() share. Labels are set only when the request gives a text,
    // since an empty one would replace Qt's own wording.
    static QString run(QFileDialog &d, const FileRequest &r)
    {
        if (!r.caption.isEmpty())
            d.setLabelText(QFileDialog::FileName, r.caption);
        if (!r.acceptText.isEmpty())
            d.setLabelText(QFileDialog::Accept, r.acceptText);
        fitFileList(d);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return {};
        return d.selectedFiles().constFirst();
    }
};

QtDialogs &qtDialogs()
{
    static QtDialogs d;
    return d;
}

// Null stands for the Qt service. The pointer is not owned, so an installed service must live
// until another one takes its place.
DialogService *current = nullptr;

} // namespace

// Any widget inside a window will do, as its top-level window is what is kept. If no window can be
// found the pointer stays null and the destructor does nothing.
KeyboardReturn::KeyboardReturn(QWidget *window) : window_(window ? window->window() : keyboardOwner(nullptr)) {}

KeyboardReturn::~KeyboardReturn()
{
    // A window hidden meanwhile is not brought back.
    if (window_ && window_->isVisible())
        window_->activateWindow();
}

DialogService &dialogs() { return current ? *current : qtDialogs(); }

DialogService *setDialogs(DialogService *service)
{
    // The old pointer is returned as it was, null for Qt's dialogs, so handing it back to
    // setDialogs() restores the former state.
    DialogService *old = current;
    current = service;
    return old;
}

QString fileTypesFilter(const QString &types)
{
    QStringList filters;
    for (const QString &type : types.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last colon separates, so a name may itself hold colons: "A:B:exe" is shown as "A:B"
        // with the pattern *.exe.
        const qsizetype colon = type.lastIndexOf(QLatin1Char(':'));
        const QString name = (colon < 0 ? type : type.left(colon)).trimmed();
        QStringList patterns;
        // Spaces around an extension are dropped, and a lone * stays as it is instead of becoming
        // "*.*", so that names without a dot match too.
        for (const QString &ext : (colon < 0 ? QString() : type.mid(colon + 1)).split(QLatin1Char(','), Qt::SkipEmptyParts))
            patterns << (ext.trimmed() == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + ext.trimmed());
        // A type that lists no extensions matches every file: "全部" becomes "全部 (*)".
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        filters << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

Answer defaultAnswer(Buttons buttons, int defaultButton)
{
    const auto answers = answersOf(buttons);
    // The same clamping as in QtDialogs::message(), so a service that answers without showing a
    // box can give the answer its default button would have given.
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
