#pragma once

// Qt's own texts (the colour dialog, the text fields' context menu, ...) in Japanese,
// the program's language whatever the user's locale. Call once the application object
// exists; a second call adds nothing. False when Qt's Japanese texts are not installed:
// they then stay in English.
bool InstallQtTranslations();
