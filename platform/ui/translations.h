#pragma once
// Qt's own texts (dialog buttons, the file dialog) in Chinese, for both programs.

class QCoreApplication;

namespace platform {

// Installs Qt's zh_CN translations and the few texts they lack (the file dialog's
// "Folder"); sets the default locale to zh_CN. False when Qt's file was not found (the
// supplement is installed all the same).
bool installChineseTranslations(QCoreApplication &app);

} // namespace platform
