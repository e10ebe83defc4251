/*
 * Asks a yes-or-no question synchronously. A set answerer function takes the question first;
 * otherwise a modal message box runs, and the clicked button becomes the modal result. The
 * answerer is one function-local static shared by all three functions.
 */
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
TMessageDialogAnswerer &Answerer()
{
    static TMessageDialogAnswerer Instance;
    return Instance;
}
} // namespace

bool SupportsMessageDialogService()
{
    // An answerer alone is enough, so questions can still be answered where no widget application
    // exists.
    return Answerer() || qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void SetMessageDialogAnswerer(TMessageDialogAnswerer AAnswerer)
{
    Answerer() = std::move(AAnswerer);
}

int MessageDialogSync(const QString &AMessage)
{
    if (Answerer())
        return Answerer()(AMessage);

    // Attached to the active window, so it stands above a window kept on top.
    QMessageBox Box(QApplication::activeWindow());
    Box.setIcon(QMessageBox::Question);
    Box.setWindowTitle(QStringLiteral("確認"));
    Box.setText(QStringLiteral("確認"));
    Box.setInformativeText(AMessage);
    QPushButton *Yes = Box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton *No = Box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    Box.setDefaultButton(Yes);
    Box.setEscapeButton(No);
    Box.exec();
    // Any outcome other than the Yes button gives mrNo, including Escape, which clicks No.
    return Box.clickedButton() == Yes ? mrYes : mrNo;
}
