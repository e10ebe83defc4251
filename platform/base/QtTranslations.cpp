/*
 * Installs Qt's Japanese catalogue as a translator owned by the application object and named after
 * the catalogue, so a later call finds it and returns at once.
 */
#include "platform/base/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

bool InstallQtTranslations()
{
    static const QString Catalog = QStringLiteral("qtbase_ja");
    QCoreApplication *App = QCoreApplication::instance();
    if (App == nullptr)
        return false;
    // A direct child with the catalogue's name can only be the translator an earlier call
    // installed.
    if (App->findChild<QTranslator *>(Catalog, Qt::FindDirectChildrenOnly) != nullptr)
        return true;
    auto Translator = std::make_unique<QTranslator>();
    Translator->setObjectName(Catalog);
    // By name, not by the locale: the program speaks Japanese to every user.
    if (!Translator->load(Catalog, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(Translator.get()))
        return false;
    // Ownership passes to the application only after a successful install; on any failure the
    // unique_ptr deletes the translator.
    Translator.release()->setParent(App);
    return true;
}
