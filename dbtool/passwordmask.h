#pragma once
// Password boxes of the tool show each typed character as "=".

class QLineEdit;

namespace dbtool {

void maskWithEquals(QLineEdit *edit);

} // namespace dbtool
