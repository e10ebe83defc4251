#pragma once

#include <QString>

#include <functional>

class QWidget;

// The synchronous confirmation: a modal question with the buttons "はい" (the
// default) and "いいえ"; the answer is a modal result.
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// Whether a question can be asked at all: it needs a widget application, or an answerer.
bool SupportsMessageDialogService();

// AOwner: the window the question is about; the question stands over it, above every task
// window, and blocks only it. Without an owner it stands free and blocks the application.
int MessageDialogSync(const QString &AMessage, QWidget *AOwner = nullptr);

// Answers every question instead of a person while set; an empty function asks a person again.
using TMessageDialogAnswerer = std::function<int(const QString &AMessage)>;
void SetMessageDialogAnswerer(TMessageDialogAnswerer AAnswerer);
