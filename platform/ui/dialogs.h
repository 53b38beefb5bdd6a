#pragma once
// Every message box, input dialog and file dialog of the system goes through one service,
// so a test can put a recorder in its place that answers from a script.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

enum class Icon { None, Stop, Question, Exclamation, Information };
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageBoxRequest {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    int defaultButton = 1;   // 1, 2 or 3: which button Enter presses
    int timeoutMs = 0;       // >0: the box closes by itself and answers its default
    QWidget *parent = nullptr;
};

struct InputRequest {
    QString title;
    QString prompt;
    QString defaultValue;
    bool password = false;
    QWidget *parent = nullptr;
};

struct FileRequest {
    QString title;
    QString folder;          // where the dialog starts
    QString fileName;        // proposed name (save)
    QString filter;          // "备份文件 (*.dbk)"; several types joined by ";;"
    QString caption;         // the label in front of the file-name box; empty: Qt's
    QString acceptText;      // the open / save button's text; empty: Qt's
    QWidget *parent = nullptr;
};

// A Qt filter from a list of file types as the forms give them, "名称:ext,ext;名称:ext"
// ("可执行程序(EXE):exe;命令(COM):com" → "可执行程序(EXE) (*.exe);;命令(COM) (*.com)"):
// each type shown by its own name.
QString fileTypesFilter(const QString &types);

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual Answer message(const MessageBoxRequest &r) = 0;
    // nullopt when cancelled
    virtual std::optional<QString> input(const InputRequest &r) = 0;
    // empty when cancelled
    virtual QString openFile(const FileRequest &r) = 0;
    virtual QString saveFile(const FileRequest &r) = 0;
};

// The service in force; the real Qt dialogs unless a test installed another.
DialogService &dialogs();
// Installs a service (not owned) and returns the one it replaces; nullptr restores Qt's.
DialogService *setDialogs(DialogService *service);

// The answer of the box the default button stands for.
Answer defaultAnswer(Buttons buttons, int defaultButton);

// Where no window manager hands the keyboard on (as on most tills), a modal window or box
// that closes leaves it to no window, and what is typed next is lost until a click. When
// one of these ends, the window it names (by default the one with the keyboard when it
// began, else the modal window then on screen) has the keyboard again, if that window is
// still on screen. Every box and dialog of the service holds one, and so does every form
// of the form library run modally.
class KeyboardReturn {
public:
    explicit KeyboardReturn(QWidget *window = nullptr);
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

private:
    QPointer<QWidget> window_;
};

// Shorthand for the common box.
Answer messageBox(const QString &text, const QString &title, Icon icon,
                  Buttons buttons = Buttons::Ok, QWidget *parent = nullptr);

} // namespace platform
