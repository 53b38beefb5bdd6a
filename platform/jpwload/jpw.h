#pragma once
// The outside function library "JPW.DLL", opened from the start folder at start.
// Every caller goes through these functions; the programs never link the library.

#include <QByteArray>
#include <QString>

#include <optional>

namespace jpw {

// Opens "JPW.DLL" of the folder and resolves its functions. False (with the reason) when
// the file is missing or is not the library; the functions below must not be used then.
bool load(const QString &startFolder, QString *error = nullptr);
bool isLoaded();
// Closes the library (tests that load another copy).
void unload();

// INI files: a call works on the file and section selected last. Paths are relative to
// the working folder (the start folder) unless absolute.
void iniSetFileName(const QString &path);
void iniSet(const QString &section, const QString &path);
void iniSet(const QString &section);
void iniSetSection(const QString &section);
QString iniRead(const QString &key);
QString iniRead(const QString &key, const QString &defaultValue);
// False when the file could not be written (the old file is then unchanged).
bool iniWrite(const QString &key, const QString &value);

// Serial ports. The settings text is speed, parity letter (N, E, O, M, S), data bits (5-8)
// and stop bits (1, 2): "9600,N,8,1"; missing trailing fields are N, 8, 1.
struct PortSettings {
    int baud = 0;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};
// nullopt when the port cannot be set that way.
std::optional<PortSettings> parsePortSettings(const QString &settings);
// Opens COMn in raw mode. A handle is empty when the port failed to open.
QString comopen(int portNumber, const QString &settings);
// Bytes written (all of them), or -1 when the write failed or did not finish within two
// seconds. After a failure the next write opens the port again through the current
// mapping, so a device plugged back in is used without reopening the handle.
int comwrite(const QString &handle, const QByteArray &bytes);
void comclose(const QString &handle);
// Why the last comopen or comwrite that failed did, in the user's words: no such port,
// the device missing or not to be opened, a setting it does not take, a write it did not
// take in time.
QString comerror();
// 1: serial, 2: parallel port names of this computer ("COM1"), separated by CR LF.
QString GetPort(int kind);
// The device file behind a port name ("COM1", "LPT1"): the mapping of Config.ini's
// section "端口映射", else the computer's own port; empty when there is none.
QString portDevice(const QString &portName);

// Digests of the text's UTF-8 bytes: the CRC-32 as an unsigned decimal number, the MD5 as
// 32 lowercase hex digits.
QString CRC32String(const QString &text);
QString MD5String(const QString &text);

} // namespace jpw
