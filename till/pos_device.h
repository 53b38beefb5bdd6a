#pragma once
// What the members of the device object share: the interface type and port fields, the
// parsing of byte commands, and routing a command to the member's port.

#include <QByteArray>
#include <QString>

#include <optional>

class POS;

namespace till {

enum class PortKind { Other, Serial, Parallel };

// Types compare by prefix, so "串口(COM)" is serial and "并口(LPT)" parallel; a type that
// begins with a blank is neither.
PortKind portKind(const QString &type);
inline bool typeIs(const QString &type, const QString &word) { return type.startsWith(word); }

// Yes/no settings count as yes when they begin with "是".
inline bool isYes(const QString &text) { return text.startsWith(QStringLiteral("是")); }

// The whole-number value at the start of a text (leading blanks and a sign allowed, the
// fraction dropped), 0 when the text does not start with a number: " 13" 13, "9abc" 9.
int leadingInt(const QString &text);

// A command "27,81,65,$,13": one byte per comma-separated element. An element that begins
// with "$" stands for `amount`; one that is not a number gives 0; one outside 0-255 is left
// out, since it stands for no byte at all.
QByteArray commandBytes(const QString &command, const QByteArray &amount = {});

// Whether every element of a command is a whole number 0-255 ("$" allowed only where
// `allowAmount`). The settings form refuses anything else.
bool isValidCommand(const QString &command, bool allowAmount);

// Text for a printer or display: Chinese in GB18030, every other byte as it is.
QByteArray deviceText(const QString &text);

// Starts a card drawer's opener program, detached and without a shell. Only an absolute
// path to an executable file is started: the path comes from a settings file.
bool startDrawerOpener(const QString &path);

// A member that writes to a port: type, port, serial settings, command and the in-use mark.
// A port that cannot be opened, set up or written says so once, with the port and the
// reason, in a box of its own; it says it again after output reached the device or the
// ports were closed (a new start, the settings read again, each test of the hardware form).
class PortDevice {
public:
    PortDevice(POS &pos, QString label, QString type, QString port, QString settings, QString command);
    PortDevice(const PortDevice &) = delete;
    PortDevice &operator=(const PortDevice &) = delete;

    QString type;
    QString port;
    QString settings;
    QString command;
    bool enabled = false;

    // Each argument given replaces its field; one left out keeps it.
    void Set(std::optional<QString> type = std::nullopt, std::optional<QString> port = std::nullopt,
             std::optional<QString> settings = std::nullopt,
             std::optional<QString> command = std::nullopt);

    // The device's name in messages ("顾客显示屏").
    const QString &label() const { return label_; }
    // Why the last output did not reach the device; empty after one that did.
    const QString &fault() const { return fault_; }
    // The box the fault shows ("顾客显示屏（COM2）无法使用：…").
    QString faultText() const;
    // Forgets the fault, so the next one is said again.
    void forgetFault();

protected:
    // Serial: through the shared handle of the port; parallel: the device file. False when
    // the type is neither or the write failed (said as above).
    bool sendToPort(const QByteArray &bytes);

    POS &pos_;

private:
    void sayFault(const QString &why);

    QString label_;
    QString fault_;
    bool faultSaid_ = false;
};

} // namespace till
