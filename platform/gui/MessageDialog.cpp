#include "platform/gui/MessageDialog.h"

#include "platform/gui/DialogWindow.h"

#include <QApplication>
#include <QLabel>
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
    return Answerer() || qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void SetMessageDialogAnswerer(TMessageDialogAnswerer AAnswerer)
{
    Answerer() = std::move(AAnswerer);
}

int MessageDialogSync(const QString &AMessage, QWidget *AOwner)
{
    if (Answerer())
        return Answerer()(AMessage);

    // A child of its task window, so Qt centres it over that window.
    QMessageBox Box(AOwner);
    Box.setIcon(QMessageBox::Question);
    Box.setWindowTitle(QStringLiteral("確認"));
    Box.setText(QStringLiteral("確認"));
    Box.setInformativeText(AMessage);
    QPushButton *Yes = Box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton *No = Box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    Box.setDefaultButton(Yes);
    Box.setEscapeButton(No);
    // The message box wraps a text without spaces wherever its narrow default width ends;
    // the question is one short sentence and stands on one line.
    if (auto *Message = Box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        Message->setWordWrap(false);
        Message->setMinimumWidth(Message->fontMetrics().horizontalAdvance(AMessage));
    }
    if (AOwner)
        DialogWindow::PrepareModal(Box, *AOwner);
    Box.exec();
    return Box.clickedButton() == Yes ? mrYes : mrNo;
}
