/*
 * Builds the edit menu for whichever control has the focus and runs the chosen command on it.
 * Target reduces line edits, combo boxes, spin boxes and text editors to one of three Qt editor
 * types, which both the enabling checks and the commands then use. The enabled states are fixed
 * when the menu is built, while the command looks its target up again when it is triggered.
 */
#include "editmenu.h"

#include "pictures.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace xp {

QString accessText(const QString &caption)
{
    QString out = caption;
    // Must come before the marker is converted, or the new "&" would be doubled too. "R&D(\<U)"
    // becomes "R&&D(&U)".
    out.replace(u'&', QStringLiteral("&&"));
    out.replace(QStringLiteral("\\<"), QStringLiteral("&"));
    return out;
}

namespace {

// The text-editing face of the focused control, if it has one.
struct Target {
    // At most one of these is set. All stay null for a control without editable text, and then the
    // checks answer false and run() does nothing.
    QLineEdit *line = nullptr;
    QTextEdit *rich = nullptr;
    QPlainTextEdit *plain = nullptr;

    static Target of(QWidget *w)
    {
        Target t;
        if (!w)
            return t;
        if ((t.line = qobject_cast<QLineEdit *>(w)))
            return t;
        if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Null for a combo that is not editable, which leaves the target empty.
            t.line = c->lineEdit();
            return t;
        }
        if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
            // lineEdit() is protected in QAbstractSpinBox, so the editor is found as a child
            // instead.
            t.line = s->findChild<QLineEdit *>();
            return t;
        }
        t.rich = qobject_cast<QTextEdit *>(w);
        t.plain = qobject_cast<QPlainTextEdit *>(w);
        return t;
    }

    bool hasSelection() const
    {
        if (line)
            return line->hasSelectedText();
        if (rich)
            return rich->textCursor().hasSelection();
        if (plain)
            return plain->textCursor().hasSelection();
        return false;
    }
    // Any echo mode but Normal counts, and only line edits have one; the text editors are never
    // treated as hidden.
    bool hidesText() const { return line && line->echoMode() != QLineEdit::Normal; }

    // Calls just the function that matches the editor type, so each command supplies one per type.
    template <class L, class R, class P>
    void run(L onLine, R onRich, P onPlain) const
    {
        if (line)
            onLine(line);
        else if (rich)
            onRich(rich);
        else if (plain)
            onPlain(plain);
    }
};

QWidget *focusedControl()
{
    QWidget *active = QApplication::activeWindow();
    // A window remembers its focus widget even when the keyboard focus is elsewhere. The
    // application-wide focus is the fallback, and the result can still be null.
    QWidget *f = active ? active->focusWidget() : QApplication::focusWidget();
    return f ? f : QApplication::focusWidget();
}

} // namespace

// With a null parent the caller has to delete the menu.
QMenu *buildEditMenu(PasswordRule rule, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The pointer becomes null if the control is destroyed while the menu exists, and the
    // triggered action then does nothing.
    QPointer<QWidget> focus = focusedControl();
    const Target t = Target::of(focus);
    const bool selected = t.hasSelection();
    // Under Apply, cut and copy are disabled for a control that hides its text; paste and clear
    // stay governed by the clipboard and the selection. Ignore skips this check.
    const bool hidden = rule == PasswordRule::Apply && t.hidesText();
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    // Paste needs non-empty text; a clipboard holding only an image leaves it disabled.
    const bool clipText = clip && clip->hasText() && !clip->text().isEmpty();

    // Adds one entry. The name is what callers can find it by; action receives a fresh Target when
    // the entry is triggered.
    const auto bar = [&](const char *name, const QString &prompt, const QString &shortcut,
                         const QString &pic, const QString &status, bool enabled, auto action) {
        QString label = accessText(prompt);
        // Qt shows what follows the tab in the shortcut column. It is only label text: no key is
        // registered on the action.
        if (!shortcut.isEmpty())
            label += u'\t' + shortcut;
        QAction *a = menu->addAction(pic.isEmpty() ? QIcon() : picture(pic), label);
        a->setObjectName(QString::fromLatin1(name));
        a->setStatusTip(status);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, [focus, action]() {
            if (focus)
                action(Target::of(focus));
        });
    };

    bar("undo", QStringLiteral("撤消编辑操作(\\<U)"), QStringLiteral("Ctrl+Z"), QStringLiteral("undo"),
        QStringLiteral("撤消上一次命令或操作"), true,
        [](const Target &x) { x.run([](QLineEdit *e) { e->undo(); }, [](QTextEdit *e) { e->undo(); },
                                    [](QPlainTextEdit *e) { e->undo(); }); });
    bar("redo", QStringLiteral("重做编辑操作(\\<D)"), QStringLiteral("Ctrl+R"), QStringLiteral("redo"),
        QStringLiteral("重做上一次命令或操作"), true,
        [](const Target &x) { x.run([](QLineEdit *e) { e->redo(); }, [](QTextEdit *e) { e->redo(); },
                                    [](QPlainTextEdit *e) { e->redo(); }); });
    menu->addSeparator();
    bar("cut", QStringLiteral("剪切(\\<T)"), QStringLiteral("Ctrl+X"), QStringLiteral("Cut"),
        QStringLiteral("移去选定内容并将其放入剪贴板"), selected && !hidden,
        [](const Target &x) { x.run([](QLineEdit *e) { e->cut(); }, [](QTextEdit *e) { e->cut(); },
                                    [](QPlainTextEdit *e) { e->cut(); }); });
    bar("copy", QStringLiteral("复制(\\<C)"), QStringLiteral("Ctrl+C"), QStringLiteral("Copy"),
        QStringLiteral("将选定内容复制到剪贴板上"), selected && !hidden,
        [](const Target &x) { x.run([](QLineEdit *e) { e->copy(); }, [](QTextEdit *e) { e->copy(); },
                                    [](QPlainTextEdit *e) { e->copy(); }); });
    bar("paste", QStringLiteral("粘贴(\\<P)"), QStringLiteral("Ctrl+V"), QStringLiteral("Paste"),
        QStringLiteral("粘贴剪贴板上的内容"), clipText,
        [](const Target &x) { x.run([](QLineEdit *e) { e->paste(); }, [](QTextEdit *e) { e->paste(); },
                                    [](QPlainTextEdit *e) { e->paste(); }); });
    bar("clear", QStringLiteral("删除(\\<D)"), QString(), QStringLiteral("Delete"),
        QStringLiteral("移去选定内容，并且不将其放到剪贴板上"), selected,
        [](const Target &x) {
            // Without a selection del() would remove the character after the cursor, hence the
            // check. textCursor() returns a copy, but removing its selection still changes the
            // document.
            x.run([](QLineEdit *e) { if (e->hasSelectedText()) e->del(); },
                  [](QTextEdit *e) { e->textCursor().removeSelectedText(); },
                  [](QPlainTextEdit *e) { e->textCursor().removeSelectedText(); });
        });
    menu->addSeparator();
    bar("selectAll", QStringLiteral("全选(\\<A)"), QStringLiteral("Ctrl+A"), QString(),
        QStringLiteral("选定当前窗口中的所有文本或数据项"), true,
        [](const Target &x) { x.run([](QLineEdit *e) { e->selectAll(); }, [](QTextEdit *e) { e->selectAll(); },
                                    [](QPlainTextEdit *e) { e->selectAll(); }); });
    return menu;
}

void showEditMenu(PasswordRule rule, const QPoint &globalPos, QWidget *parent)
{
    QMenu *menu = buildEditMenu(rule, parent);
    // Blocks until the menu closes, so the chosen command has run before the menu is scheduled for
    // deletion.
    menu->exec(globalPos);
    menu->deleteLater();
}

} // namespace xp
