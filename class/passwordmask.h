#pragma once
// Password boxes show each typed character as "=" (the connection form, the tool's password form).

class QLineEdit;

namespace xp {

void maskWithEquals(QLineEdit *edit);

} // namespace xp
