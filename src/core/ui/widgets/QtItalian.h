#pragma once

class QTranslator;

namespace orv::ui {

// Qt's own texts in Italian for this process: stock buttons, file choosers and the print, font and
// colour dialogs; dates in calendars and file lists with Italian month and day names (Italian
// becomes the default locale, which the catalogue does not need). Loads Qt's Italian catalogue ("qtbase_it") from the system's translations folder;
// every windowed program calls it once its application object exists. The translator belongs to
// the application (deleting it takes it out again); null when the catalogue is not installed, and
// those texts then stay as Qt has them.
QTranslator* loadQtItalianTexts();

} // namespace orv::ui
