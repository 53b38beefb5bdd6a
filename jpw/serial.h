#pragma once
// Serial and parallel ports: the settings text, opening in raw mode, bounded writes, and
// which device file stands behind a port name.

#include <string>
#include <string_view>

namespace jpwlib {

struct PortSettings {
    int baud = 9600;
    char parity = 'N'; // N, E, O, M (mark) or S (space)
    int dataBits = 8;  // 5 to 8
    int stopBits = 1;  // 1 or 2
};

// "9600,N,8,1": speed, parity letter (either case), data bits, stop bits; blanks around
// the fields are allowed and missing trailing fields take N, 8, 1. False for anything the
// port cannot be set to (an unknown speed or letter, out-of-range bits, extra fields).
bool parsePortSettings(std::string_view text, PortSettings *out);

// Opens the device without becoming its controlling terminal and without blocking, and
// sets a terminal to raw mode with the settings (no CR/LF translation, modem lines
// ignored). A terminal that does not take every setting (a pseudo-terminal has no parity
// and only eight data bits) is refused, not used with what it kept. A character device or
// pipe that is not a terminal is opened as it is (USB printers). The descriptor, or -1
// with the reason in *why (the user's words: it is shown at the till).
int openPort(const std::string &device, const PortSettings &settings, std::string *why = nullptr);

// Writes every byte, waiting for the device whenever it is full; gives up when the device
// took nothing for timeoutMs. The count written, or -1 when the device failed, hung up or
// stopped taking bytes, with the reason in *why.
int writeAll(int fd, const unsigned char *bytes, size_t length, int timeoutMs, std::string *why = nullptr);

// The settings as the text that would give them ("9600,N,8,1").
std::string settingsText(const PortSettings &settings);

// Why a device file could not be opened (errno of the open), in the user's words.
std::string openFailure(const std::string &device, int error);

// "COM3", "lpt1:" -> kind 1 (serial) or 2 (parallel) and the number; false otherwise.
bool parsePortName(std::string_view name, int *kind, int *number);
std::string portName(int kind, int number);

// The device file of a port: the mapping in section "端口映射" of Config.ini in the working
// folder, else the computer's own port when it really exists; empty when there is none.
std::string portDevice(std::string_view name);

// The names of the existing ports of a kind, in number order, separated by CR LF.
std::string listPorts(int kind);

} // namespace jpwlib
